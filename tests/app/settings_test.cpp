/*
 * Checks how the window's settings file is named, read and written, comparing raw bytes where
 * existing content must survive. The path rule is tested on plain strings; the other tests build a
 * TForm1 from options_ and call its read and write methods directly, often after preparing the
 * file at path_. A refused write is observed either as a std::runtime_error caught from a direct
 * call, or through RunHandlerGuarded with a RecordingShell alive, which collects the text of the
 * error box.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>
#include <vector>

#include "app/form1.h"
#include "app/settingslocation.h"
#include "platform/application.h"
#include "tests/support/recordingshell.h"
#include "tests/support/settingsfixture.h"

namespace {

using SettingsTest = SettingsFileTest;

// A file that cannot be opened yields a marker, so a comparison can tell it from an empty file.
QByteArray ReadAllOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(SettingsPath, ExtensionReplaced) {
    // Only a dot in the last path component counts, so "app.d" stays whole. A colon after the last
    // dot also ends the search: "a.b:c" gains ".ini" instead of losing "b:c". A leading dot does
    // count, which turns ".hidden" into ".ini".
    const struct {
        const char* exe;
        const char* ini;
    } cases[] = {
        {"/opt/app/kavrino", "/opt/app/kavrino.ini"},
        {"/opt/app/conv.exe", "/opt/app/conv.ini"},
        {"/opt/app/a.b.c", "/opt/app/a.b.ini"},
        {"/opt/app.d/kavrino", "/opt/app.d/kavrino.ini"},
        {"/opt/x:y.d/kav", "/opt/x:y.d/kav.ini"},
        {"/opt/a.b:c", "/opt/a.b:c.ini"},
        {"/opt/.hidden", "/opt/.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsPathFor(QString::fromUtf8(c.exe)).toStdString(), c.ini);
}

// NawNo values through the integer conversion, with 1 for anything that does not convert.
TEST_F(SettingsTest, IntegerReads) {
    TForm1 form(options_);
    const struct {
        // 2147483648 is one past the int32_t maximum and falls back to 1, while 2147483647 still
        // converts. Both "0x10" and "$10" are hexadecimal 16; a leading space is accepted,
        // trailing letters are not.
        const char* stored;
        int32_t read;
    } cases[] = {{"abc", 1},   {"", 1},     {"12a", 1}, {"2147483648", 1}, {"2147483647", 2147483647},
                 {"0x10", 16}, {"$10", 16}, {"-5", -5}, {" 12", 12}};
    for (const auto& c : cases) {
        // The file changes after the form was built, so each read has to reflect the current file,
        // not values from start-up.
        Put(QByteArray("[IntData]\nNawNo=") + c.stored + "\n");
        EXPECT_EQ(form.ReadIniInt("IntData", "NawNo"), c.read) << c.stored;
    }
    // With no file the default comes back, and reading must not create one.
    QFile::remove(path_);
    EXPECT_EQ(form.ReadIniInt("IntData", "NawNo"), 1);
    EXPECT_FALSE(QFile::exists(path_));
}

TEST_F(SettingsTest, ThreeEntriesRoundTripAndOtherContentStays) {
    Put("; mine\n[Other]\nK=v\n");
    TForm1 form(options_);
    form.WriteIniStr("Name", "UpFolder", "/home/写真/");
    form.WriteIniStr("Name", "UpFile", "旅行_");
    // Written as a subtraction because 2147483648 does not fit in an int literal.
    form.WriteIniInt("IntData", "NawNo", -2147483647 - 1);
    EXPECT_EQ(form.ReadIniStr("Name", "UpFolder"), "/home/写真/");
    EXPECT_EQ(form.ReadIniStr("Name", "UpFile"), "旅行_");
    EXPECT_EQ(form.ReadIniInt("IntData", "NawNo"), INT32_MIN);
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "; mine\n[Other]\nK=v\n[Name]\nUpFolder=/home/写真/\nUpFile=旅行_\n[IntData]\nNawNo=-2147483648\n");
}

TEST_F(SettingsTest, LongValueIsCut) {
    TForm1 form(options_);
    // Of 2100 characters 2047 come back; the check goes through a read, so it does not tell which
    // side cuts.
    form.WriteIniStr("Name", "UpFile", std::string(2100, 'p'));
    EXPECT_EQ(form.ReadIniStr("Name", "UpFile"), std::string(2047, 'p'));
}

// A refused write raises "<path> に書き込めません"; through a bound handler the error box shows
// it with "." appended.
TEST_F(SettingsTest, UnwritableFolderGivesTheText) {
    // The missing parent folder makes the write fail even for root, whom a read-only mode would
    // not stop.
    const QString bad = folder_.filePath("no-such-folder/kavrino.ini");
    options_.settings.path = bad;
    TForm1 form(options_);
    EXPECT_EQ(form.Edit3->Text(), "") << "reads still work";
    try {
        form.WriteIniStr("Name", "UpFile", "x");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), bad.toStdString() + " に書き込めません");
    }
    RecordingShell shell;
    RunHandlerGuarded([&form] { form.WriteIniInt("IntData", "NawNo", 3); });
    ASSERT_EQ(shell.errors.size(), 1u);
    EXPECT_EQ(shell.errors[0], bad + " に書き込めません.");
}

// A link planted at the window's settings path, pointing at a file of the user's with
// entries of its own, or at a name that does not exist: the window starts with the defaults, and
// every write is refused with the usual box; the link's target is neither changed nor made.
TEST_F(SettingsTest, LinkAtTheSettingsPathIsNeverFollowed) {
    const QString profile = folder_.filePath("profile");
    const QString missing = folder_.filePath("bash_login");
    for (const QString& target : {profile, missing}) {
        SCOPED_TRACE(target.toStdString());
        // Removes the link left by the previous round, not its target, since QFile::link does not
        // replace an existing name.
        QFile::remove(path_);
        if (target == profile) {
            QFile file(profile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Name]\nUpFile=theirs\nUpFolder=/theirs/\n[IntData]\nNawNo=99\n");
        }
        ASSERT_TRUE(QFile::link(target, path_));
        const QByteArray before = target == profile ? ReadAllOf(profile) : QByteArray();

        TForm1 form(options_);
        EXPECT_EQ(form.Edit3->Text(), "");
        EXPECT_EQ(form.Edit5->Text(), "");
        EXPECT_EQ(form.NextAutoNo, 1);
        RecordingShell shell;
        RunHandlerGuarded([&form] { form.WriteIniStr("Name", "UpFile", "mine"); });
        RunHandlerGuarded([&form] { form.WriteIniInt("IntData", "NawNo", 3); });
        EXPECT_EQ(shell.errors, std::vector<QString>(2, path_ + " に書き込めません."));
        // The link must still be there: replacing it with a regular file would also leave the
        // target untouched.
        EXPECT_EQ(QFileInfo(path_).symLinkTarget(), target);
        if (target == profile) {
            EXPECT_EQ(ReadAllOf(profile), before);
        } else {
            EXPECT_FALSE(QFileInfo::exists(missing));
        }
    }
}

// A value with a line break: refused with its own text, the file kept byte for byte.
TEST_F(SettingsTest, LineBreakInAValueIsRefused) {
    Put("[Name]\nUpFile=old\n");
    TForm1 form(options_);
    try {
        // Stored as it is, this value would put "b" on a line of its own in the file.
        form.WriteIniStr("Name", "UpFile", "a\nb");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "改行を含む値は設定ファイルに保存できません: " + path_.toStdString());
    }
    EXPECT_EQ(ReadAllOf(path_), "[Name]\nUpFile=old\n");
    EXPECT_EQ(form.ReadIniStr("Name", "UpFile"), "old");
}

}  // namespace
