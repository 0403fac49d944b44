#pragma once
// Everything modal or process-starting goes through this interface, so that tests
// swap in a recording fake and never block on a window.

#include <QString>
#include <optional>

class QWidget;

class Shell {
public:
    virtual ~Shell() = default;

    // A modal box with one OK button and no icon, captioned with the application title.
    virtual void ShowMessage(QWidget* owner, const QString& text) = 0;

    // A modal box with the error icon and one OK button (the default error handler's box).
    virtual void ShowError(QWidget* owner, const QString& text) = 0;

    // The folder browser. `preselect` is empty for "nothing pre-selected"; the real browser then
    // opens at the user's home folder, never at a folder of an earlier, cancelled browse.
    // Returns the confirmed folder's path without a closing "/" (except the root "/"),
    // or nothing when the user cancelled.
    virtual std::optional<QString> BrowseForFolder(QWidget* owner, const QString& preselect) = 0;

    // Starts the desktop's file manager with no argument and keeps nothing of the process.
    // Returns 0 on success, otherwise the operating system's error number.
    virtual int LaunchFileManager() = 0;
};

// The shell in use; the real one unless a test installed another.
Shell& CurrentShell();

// Installs `shell` (not owned) in place of the real one; nullptr restores the real one.
void SetShell(Shell* shell);
