/*
 * Registers itself as the shell on construction and keeps what each call was given in public
 * vectors for the test to read.
 */
#include "tests/support/recordingshell.h"

RecordingShell::RecordingShell() { SetShell(this); }

// Sets null, not the shell in place before, so two of these cannot nest.
RecordingShell::~RecordingShell() { SetShell(nullptr); }

void RecordingShell::ShowMessage(QWidget* owner, const QString& text) {
    messages.push_back(text);
    boxes.push_back(text);
    owners.push_back(owner);
    // Comes last, so the callback already finds this box in the vectors.
    if (onBox) onBox();
}

void RecordingShell::ShowError(QWidget* owner, const QString& text) {
    errors.push_back(text);
    boxes.push_back("E:" + text);
    owners.push_back(owner);
    if (onBox) onBox();
}

std::optional<QString> RecordingShell::BrowseForFolder(QWidget*, const QString& preselect) {
    preselects.push_back(preselect);
    if (browseAnswers.empty()) return std::nullopt;
    const std::optional<QString> answer = browseAnswers.front();
    browseAnswers.erase(browseAnswers.begin());
    return answer;
}

int RecordingShell::LaunchFileManager() {
    ++launches;
    return launchResult;
}
