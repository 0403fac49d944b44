// Settings files that are odd: CRLF, no final newline, a byte-order mark, duplicate sections
// and keys, very long lines, binary garbage, a folder in the file's place, and a write that
// runs into a full disk. Reads stay sane; a write keeps every other line as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QString>

#include "platform/inifile.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path, const char* section, const char* key) {
    return TIniFile(QString::fromStdString(path)).ReadString(section, key, "<none>");
}

void Write(const std::string& path, const char* section, const char* key, const std::string& value) {
    TIniFile(QString::fromStdString(path)).WriteString(section, key, value);
}

}  // namespace

TEST(OddSettings, LineEndingsAndByteOrderMark) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");
    struct Case {
        const char* label;
        std::string before;
        std::string after;  // after writing IntData/NawNo=7
    };
    const Case cases[] = {
        {"CRLF", "[Name]\r\nUpFile=abc\r\n[IntData]\r\nNawNo=5\r\n",
         "[Name]\r\nUpFile=abc\r\n[IntData]\r\nNawNo=7\r\n"},
        {"no final newline", "[Name]\nUpFile=abc\n[IntData]\nNawNo=5", "[Name]\nUpFile=abc\n[IntData]\nNawNo=7"},
        {"no final newline, new section", "[Name]\nUpFile=abc", "[Name]\nUpFile=abc\n[IntData]\nNawNo=7\n"},
        {"BOM", "\xEF\xBB\xBF[Name]\nUpFile=abc\n", "\xEF\xBB\xBF[Name]\nUpFile=abc\n[IntData]\nNawNo=7\n"},
        {"CRLF, key added", "[IntData]\r\nOther=1\r\n[Name]\r\nUpFile=abc\r\n",
         "[IntData]\r\nOther=1\r\nNawNo=7\r\n[Name]\r\nUpFile=abc\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteText(ini, c.before);
        EXPECT_EQ(Read(ini, "Name", "UpFile"), "abc");  // no stray CR, no BOM in the name
        Write(ini, "IntData", "NawNo", "7");
        EXPECT_EQ(ReadText(ini), c.after);
        EXPECT_EQ(Read(ini, "IntData", "NawNo"), "7");
        EXPECT_EQ(Read(ini, "Name", "UpFile"), "abc");
    }
}

TEST(OddSettings, DuplicateSectionsAndKeys) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");
    const std::string before = "[Name]\nUpFile=first\nUpFile=second\n[Other]\nx=1\n[name]\nUpFile=third\n";
    WriteText(ini, before);
    EXPECT_EQ(Read(ini, "Name", "UpFile"), "first");  // the first section and key win, as on Windows
    Write(ini, "Name", "UpFile", "new");
    EXPECT_EQ(ReadText(ini), "[Name]\nUpFile=new\nUpFile=second\n[Other]\nx=1\n[name]\nUpFile=third\n");
    EXPECT_EQ(Read(ini, "Name", "UpFile"), "new");
}

TEST(OddSettings, VeryLongLinesAndGarbage) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");

    // A megabyte-long value is read cut to 2047 bytes, and kept whole by a write elsewhere.
    const std::string longLine = "UpFolder=" + std::string(1 << 20, 'x');
    WriteText(ini, "[Name]\n" + longLine + "\n");
    EXPECT_EQ(Read(ini, "Name", "UpFolder"), std::string(kIniReadLimit, 'x'));
    Write(ini, "Name", "UpFile", "p");
    EXPECT_EQ(ReadText(ini), "[Name]\n" + longLine + "\nUpFile=p\n");

    // Bytes of every value, NUL and lone CR included: reads give the default, a write adds
    // its section and keeps the garbage in front byte for byte.
    std::string garbage;
    uint32_t state = 7;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1664525u + 1013904223u;
        char c = static_cast<char>(state >> 24);
        if (c == '[' || c == '=' || c == '\n') c = '\r';
        garbage += c;
    }
    WriteText(ini, garbage);
    EXPECT_EQ(Read(ini, "IntData", "NawNo"), "<none>");
    Write(ini, "IntData", "NawNo", "3");
    EXPECT_EQ(Read(ini, "IntData", "NawNo"), "3");
    const std::string after = ReadText(ini);
    EXPECT_EQ(after.substr(0, garbage.size()), garbage);
    EXPECT_EQ(after.substr(garbage.size()), "\n[IntData]\nNawNo=3\n");
}

TEST(OddSettings, FolderWhereTheFileShouldBe) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");
    fs::create_directory(ini);
    EXPECT_EQ(Read(ini, "Name", "UpFile"), "<none>");
    try {
        Write(ini, "Name", "UpFile", "p");
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), ini + " に書き込めません");
    }
    EXPECT_TRUE(fs::is_directory(ini));
}

// A write that runs into a full disk fails with its text and loses no entry.
TEST(OddSettings, FullDiskLosesNothing) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");
    const std::string before = "; kept\n[Name]\nUpFolder=/photos/\nUpFile=trip\n[IntData]\nNawNo=41\n[Mine]\n" +
                               std::string(3000, 'z') + "=1\n";
    WriteText(ini, before);
    const ChildEnd end = RunInChild(
        [&] {
            try {
                Write(ini, "IntData", "NawNo", std::string(2000, '9'));
            } catch (const std::runtime_error& e) {
                return std::string(e.what()) == ini + " に書き込めません" ? 0 : 1;
            }
            return 2;
        },
        {0, before.size() + 100});
    ASSERT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(ReadText(ini), before);
    EXPECT_EQ(Listing(dir.Dir()), std::vector<std::string>{"k.ini"});
}
