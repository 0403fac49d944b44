#pragma once
// Shared pieces of the batch tests: the application object, a recording shell, a window with
// its own settings file, JPEG fixtures made with cjpeg, and readers for outputs and settings.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/shell.h"

// Creates the one application object on first use (Qt needs it before any widget).
void EnsureApplication();

// Records every modal box, answers the folder browser from a queue and the file-manager launch
// from a fixed code; nothing blocks.
class RecordingShell : public Shell {
public:
    void ShowMessage(QWidget* owner, const QString& text) override;
    void ShowError(QWidget* owner, const QString& text) override;
    std::optional<QString> BrowseForFolder(QWidget* owner, const QString& preselect) override;
    int LaunchFileManager() override;

    std::vector<QString> messages;
    std::vector<QString> errors;
    // Messages and errors in the order shown, errors marked with a leading "E:".
    std::vector<QString> boxes;
    // Runs at each box, while the handler that showed it is still under way.
    std::function<void()> onBox;

    std::vector<std::optional<QString>> browseAnswers;  // consumed front first
    std::vector<QString> preselects;
    int launchResult = 0;
    int launches = 0;
};

// Installs a RecordingShell for the test's lifetime and gives each test its own folder and
// settings file.
class BatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new main window reading this test's settings file, shown and active.
    std::unique_ptr<TForm1> OpenWindow();

    QString Dir() const { return dir_.path(); }
    std::string DirBytes() const { return dir_.path().toStdString(); }
    QString SettingsFile() const { return dir_.path() + "/kavrino.ini"; }
    // Writes the settings file as the user's program would have left it.
    void WriteSettings(const std::string& content);

    RecordingShell shell;

private:
    QTemporaryDir dir_;
};

// Replaces a field's whole text by typing, as a user does after selecting it.
void TypeInto(QWidget* field, const QString& text);
// Empties a field with Backspace, keystroke by keystroke.
void EraseField(QWidget* field);
// Presses the left mouse button on a widget's centre.
void Click(QWidget* widget);
// Presses the left mouse button on a radio button's indicator, at its left end.
void ClickRadio(QWidget* radio);

// Shows QString values readably in failure messages.
void PrintTo(const QString& text, std::ostream* out);

// Drags `paths` onto `target` and drops them there with real drag-and-drop events, then lets
// queued deliveries run.
void DropFiles(QWidget* target, const std::vector<std::string>& paths);

// Writes a w×h JPEG at `path` with cjpeg from generated PPM pixels.
void MakeJpeg(const std::string& path, int width, int height, int quality = 90);

struct DecodedSize {
    int width = 0;
    int height = 0;
};
// The size djpeg decodes, or nothing when djpeg fails.
std::optional<DecodedSize> DecodedSizeOf(const std::string& path);

// The bytes of every DQT segment of a JPEG file, in file order.
std::string QuantTables(const std::string& path);
// The DQT segments cjpeg writes at `quality` with baseline tables.
std::string CjpegQuantTables(int quality);

// One value of an INI file, or nothing; sections and keys compare without letter case.
std::optional<std::string> IniValue(const QString& path, const std::string& section, const std::string& key);

bool FileExists(const std::string& path);
