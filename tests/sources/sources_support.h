#pragma once
// Shared by the source-list tests: the application object, JPEG fixtures made with cjpeg,
// and a shell that records its boxes instead of showing them.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QMimeData>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/shell.h"

// Creates the application object once (offscreen when no platform was chosen).
void EnsureApp();

// Writes a w × h gradient (red rises to the right, green downwards, blue 64) as
// `dir`/`name` through cjpeg, baseline, quality 90. Returns the path's bytes.
std::string MakeJpeg(const QString& dir, const std::string& name, int w, int h);

// A file of the given bytes; returns the path's bytes.
std::string MakeFile(const QString& dir, const std::string& name, const std::string& bytes);

// The pixels djpeg -dct float gives for `jpegPath` (with -scale 1/scaleDenominator), as RGB32
// words 0xFFRRGGBB, rows top first.
std::vector<uint32_t> DjpegPixels(const std::string& jpegPath, int* w, int* h, int scaleDenominator = 1);

struct ShownBox {
    QWidget* owner;
    QString text;
};

class RecordingShell : public Shell {
public:
    RecordingShell() { SetShell(this); }
    ~RecordingShell() override { SetShell(nullptr); }

    void ShowMessage(QWidget* owner, const QString& text) override { messages.push_back({owner, text}); }
    void ShowError(QWidget* owner, const QString& text) override { errors.push_back({owner, text}); }
    std::optional<QString> BrowseForFolder(QWidget*, const QString&) override { return std::nullopt; }
    int LaunchFileManager() override { return 0; }

    std::vector<ShownBox> messages;
    std::vector<ShownBox> errors;
};

// A drag of local files (their raw path bytes) offered as file managers offer it: file URLs
// and the same URLs as plain text.
std::unique_ptr<QMimeData> FilesMime(const std::vector<std::string>& paths);

// Enter, move and drop on `target` through real drag events, then lets the event loop run the
// drop's handling. Returns whether the drop was accepted.
bool DropFiles(QWidget* target, const std::vector<std::string>& paths);

// The real window on its own settings file, shown, with a recording shell.
class FormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(dir.isValid());
        SetSettingsPathForTesting(dir.filePath("kavrino.ini"));
        form = std::make_unique<TForm1>();
        form->show();
        QCoreApplication::processEvents();
        grid = form->StringGrid1;
    }
    void TearDown() override {
        form.reset();
        SetSettingsPathForTesting(QString());
    }

    QTemporaryDir dir;
    RecordingShell shell;
    std::unique_ptr<TForm1> form;
    TStringGrid* grid = nullptr;
};
