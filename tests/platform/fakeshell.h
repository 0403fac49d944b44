#pragma once
// A recording Shell for tests: installs itself for its lifetime, records every box, and answers
// the folder browser and the file-manager launch from queued values. Nothing ever blocks.

#include <QString>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/shell.h"

class FakeShell : public Shell {
public:
    FakeShell() { SetShell(this); }
    ~FakeShell() override { SetShell(nullptr); }

    void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
    void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }

    std::optional<QString> BrowseForFolder(QWidget*, const QString& preselect) override {
        browsePreselects.push_back(preselect);
        if (folders.empty()) return std::nullopt;
        const bool confirmed = folders.front().has_value();
        const QString folder = folders.front().value_or(QString());
        folders.pop_front();
        if (!confirmed) return std::nullopt;
        return folder;
    }

    int LaunchFileManager() override {
        ++launches;
        return launchResult;
    }

    std::vector<QString> messages;               // ShowMessage texts, in order
    std::vector<QString> errors;                 // ShowError texts, in order
    std::deque<std::optional<QString>> folders;  // answers for BrowseForFolder (empty: cancel)
    std::vector<QString> browsePreselects;       // what each BrowseForFolder call was given
    int launchResult = 0;                        // what LaunchFileManager returns
    int launches = 0;
};
