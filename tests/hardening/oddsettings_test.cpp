// Settings files that are odd: CRLF, no final newline, a byte-order mark, duplicate sections
// and keys, very long lines, binary garbage, a folder in the file's place, and a write that
// runs into a full disk. Reads stay sane; a write keeps every other line as it was.
// And names at the settings path that are no regular file: links planted by someone else, a
// named pipe, a socket, a device, a file too large to be ours. Reads give the defaults without
// waiting; writes are refused and touch nothing, least of all what a link points at.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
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

namespace {

// The write-refusal text of a settings path.
std::string Refusal(const std::string& ini) { return ini + " に書き込めません"; }

// Writes one entry and returns the error text, or "" when the write went through.
std::string WriteError(const std::string& ini) {
    try {
        Write(ini, "Name", "UpFile", "p");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// A link at the settings path, planted by someone who may put names in the folder: to a file
// of someone else's that holds entries of its own, to a file whose name does not exist yet,
// and to a link to such a file. Reads give the defaults (a read that followed would find
// "outside"); writes are refused, the link stays as it was and its target is neither changed
// nor made.
TEST(OddSettings, LinkAtTheSettingsPathIsNeitherReadNorFollowed) {
    TempDir dir;
    const std::string outside = dir.Path("profile");
    const std::string target = "[Name]\nUpFile=outside\n[IntData]\nNawNo=99\n";
    struct Case {
        const char* label;
        std::string pointsAt;
        bool targetExists;
    };
    const Case cases[] = {
        {"to another file", outside, true},
        {"dangling", dir.Path("bash_login"), false},
        {"to a dangling link", dir.Path("hop"), false},
    };
    ASSERT_EQ(::symlink(dir.Path("never").c_str(), dir.Path("hop").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string ini = dir.Path("k.ini");
        std::filesystem::remove(ini);
        if (c.targetExists) WriteText(c.pointsAt, target);
        ASSERT_EQ(::symlink(c.pointsAt.c_str(), ini.c_str()), 0);

        EXPECT_EQ(Read(ini, "Name", "UpFile"), "<none>");
        EXPECT_EQ(Read(ini, "IntData", "NawNo"), "<none>");
        EXPECT_EQ(WriteError(ini), Refusal(ini));
        EXPECT_EQ(std::filesystem::read_symlink(ini), c.pointsAt);
        if (c.targetExists) {
            EXPECT_EQ(ReadText(c.pointsAt), target);
        }
        EXPECT_FALSE(FileExists(dir.Path("never")));
        EXPECT_FALSE(FileExists(dir.Path("bash_login")));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("hop")));
    }
    // Nothing but the fixtures: no temporary left behind by a refused write.
    EXPECT_EQ(Listing(dir.Dir()), (std::vector<std::string>{"hop", "k.ini", "profile"}));
}

// Names that are no regular file: a read gives the defaults at once (a named pipe without a
// writer would otherwise wait for ever), a write is refused, and the name stays what it was.
TEST(OddSettings, NoRegularFileAtTheSettingsPath) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");
    struct Case {
        const char* label;
        std::function<bool()> make;  // false: cannot be made here (a device needs root)
        std::filesystem::file_type kind;
    };
    const Case cases[] = {
        {"named pipe", [&] { return ::mkfifo(ini.c_str(), 0600) == 0; }, std::filesystem::file_type::fifo},
        {"socket",
         [&] {
             const int sock = BindUnixSocket(ini);
             if (sock >= 0) ::close(sock);
             return sock >= 0;
         },
         std::filesystem::file_type::socket},
        {"device", [&] { return ::mknod(ini.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         std::filesystem::file_type::character},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(ini);
        if (!c.make()) {
            ASSERT_NE(geteuid(), 0u) << "root can make every kind";
            continue;
        }
        EXPECT_EQ(Read(ini, "Name", "UpFile"), "<none>");
        EXPECT_EQ(WriteError(ini), Refusal(ini));
        EXPECT_EQ(std::filesystem::symlink_status(ini).type(), c.kind);
        EXPECT_EQ(Listing(dir.Dir()), std::vector<std::string>{"k.ini"});
    }
}

// A file larger than any settings file Kavrino writes is not read, and not replaced by a write
// that would keep only what it could parse; one at the limit is still the settings file.
TEST(OddSettings, FileBeyondTheSizeLimitIsLeftAlone) {
    TempDir dir;
    const std::string ini = dir.Path("k.ini");
    const std::string head = "[Name]\nUpFile=big\n;";
    for (const std::size_t size : {kIniFileLimit, kIniFileLimit + 1}) {
        SCOPED_TRACE(size);
        const std::string before = head + std::string(size - head.size() - 1, 'x') + "\n";
        ASSERT_EQ(before.size(), size);
        WriteText(ini, before);
        if (size <= kIniFileLimit) {
            EXPECT_EQ(Read(ini, "Name", "UpFile"), "big");
            EXPECT_EQ(WriteError(ini), "");
            std::string after = before;
            after.replace(head.find("UpFile=big"), 10, "UpFile=p");
            EXPECT_EQ(ReadText(ini), after);
        } else {
            EXPECT_EQ(Read(ini, "Name", "UpFile"), "<none>");
            EXPECT_EQ(WriteError(ini), Refusal(ini));
            EXPECT_EQ(ReadText(ini), before);
        }
        EXPECT_EQ(Listing(dir.Dir()), std::vector<std::string>{"k.ini"});
    }
    // Nor does a write make a file beyond the limit out of one at the limit.
    const std::string atLimit = head + std::string(kIniFileLimit - head.size() - 1, 'x') + "\n";
    WriteText(ini, atLimit);
    try {
        Write(ini, "Name", "UpFolder", "/a/longer/value/");
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), Refusal(ini));
    }
    EXPECT_EQ(ReadText(ini), atLimit);
}
