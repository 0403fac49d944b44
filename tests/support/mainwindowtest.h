#pragma once
// A test of the main window: its own folder and settings file, a recording shell installed for
// the test's lifetime, and windows opened as the user starts the program.

#include <QString>
#include <memory>
#include <string>

#include "app/form1.h"
#include "tests/support/recordingshell.h"
#include "tests/support/settingsfixture.h"
#include "tests/support/widgetinput.h"

class MainWindowTest : public SettingsFileTest {
protected:
    // A new main window made with options_ (this test's settings file), shown and active.
    std::unique_ptr<TForm1> OpenWindow();

    // The test's folder; the settings file lies in it.
    QString Dir() const { return folder_.path(); }
    std::string DirBytes() const { return folder_.path().toStdString(); }
    QString SettingsFile() const { return path_; }

    RecordingShell shell;
};
