#pragma once
// The Shell of window tests: installs itself for its lifetime, records every box instead of
// showing it, and answers the folder browser and the file-manager launch from values the test
// sets. Nothing ever blocks.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/shell.h"

class QWidget;

class RecordingShell : public Shell {
public:
    RecordingShell();
    ~RecordingShell() override;
    RecordingShell(const RecordingShell&) = delete;
    RecordingShell& operator=(const RecordingShell&) = delete;

    void ShowMessage(QWidget* owner, const QString& text) override;
    void ShowError(QWidget* owner, const QString& text) override;
    std::optional<QString> BrowseForFolder(QWidget* owner, const QString& preselect) override;
    int LaunchFileManager() override;

    std::vector<QString> messages;  // ShowMessage texts, in order
    std::vector<QString> errors;    // ShowError texts, in order
    // Messages and errors in the order shown, errors marked with a leading "E:".
    std::vector<QString> boxes;
    // The owner window of each box, in the same order.
    std::vector<QWidget*> owners;
    // Runs at each box, while the handler that showed it is still under way.
    std::function<void()> onBox;

    // Answers for BrowseForFolder, consumed front first; nothing (or none left) cancels.
    std::vector<std::optional<QString>> browseAnswers;
    std::vector<QString> preselects;  // what each BrowseForFolder call was given
    int launchResult = 0;             // what LaunchFileManager returns
    int launches = 0;
};
