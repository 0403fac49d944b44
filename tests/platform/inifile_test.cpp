#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>
#include <string>

#include "platform/inifile.h"
#include "tests/support/processes.h"

namespace {

class IniFileTest : public testing::Test {
protected:
    QString PathOf(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    static void Put(const QString& path, const std::string& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    static std::string Get(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll().toStdString();
    }

    QTemporaryDir dir_;
};

// A read of a missing file gives the fallback and leaves no file behind.
TEST_F(IniFileTest, MissingFileGivesFallbackAndCreatesNothing) {
    const QString path = PathOf("k.ini");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Name", "UpFile", ""), "");
    EXPECT_EQ(ini.ReadString("IntData", "NawNo", "dflt"), "dflt");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

// The first write creates file and section; later writes replace only their own key.
TEST_F(IniFileTest, WritesRoundTripAndCreateTheFile) {
    const QString path = PathOf("k.ini");
    TIniFile ini(path);
    ini.WriteString("Name", "UpFolder", "/home/写真/out/");
    ini.WriteString("Name", "UpFile", "旅行");
    ini.WriteString("IntData", "NawNo", "12");
    ini.WriteString("Name", "UpFile", "second");
    EXPECT_EQ(TIniFile(path).ReadString("Name", "UpFolder", "x"), "/home/写真/out/");
    EXPECT_EQ(TIniFile(path).ReadString("Name", "UpFile", "x"), "second");
    EXPECT_EQ(TIniFile(path).ReadString("IntData", "NawNo", "x"), "12");
    EXPECT_EQ(Get(path), "[Name]\nUpFolder=/home/写真/out/\nUpFile=second\n[IntData]\nNawNo=12\n");
}

// Names compare without letter case; the first of duplicate sections and keys wins.
TEST_F(IniFileTest, ReadsLikePrivateProfiles) {
    const QString path = PathOf("k.ini");
    Put(path,
        "\xEF\xBB\xBF[name]\r\n; a comment\r\n  upfile = pre fix  \r\nUPFILE=later\r\n[Name]\r\nUpFolder=dup\r\n"
        "[IntData]\r\nNawNo=7");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Name", "UpFile", "x"), "pre fix");
    EXPECT_EQ(ini.ReadString("NAME", "upfile", "x"), "pre fix");
    EXPECT_EQ(ini.ReadString("Name", "UpFolder", "x"), "x");  // only the first [Name] is searched
    EXPECT_EQ(ini.ReadString("IntData", "NawNo", "x"), "7");  // no final newline
    EXPECT_EQ(ini.ReadString("Other", "NawNo", "x"), "x");
}

// One pair of matching quotes around a value, double or single, is dropped on reading; blanks
// outside the quotes go first, blanks inside stay.
TEST_F(IniFileTest, ReadDropsOnePairOfSurroundingQuotes) {
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"\"12\"", "12"},
        {"'trip'", "trip"},
        {"  \"trip\"  ", "trip"},
        {"\" a b \"", " a b "},
        {"\"\"", ""},
        {"''", ""},
        {"\"\"x\"\"", "\"x\""},
        {"'\"x\"'", "\"x\""},
        {"\"trip'", "\"trip'"},
        {"\"trip", "\"trip"},
        {"trip\"", "trip\""},
        {"\"", "\""},
        {"'", "'"},
        {"a\"b\"", "a\"b\""},
        {"\"a\"b", "\"a\"b"},
    };
    const QString path = PathOf("k.ini");
    for (const auto& c : cases) {
        Put(path, std::string("[Name]\nUpFile=") + c.stored + "\n");
        EXPECT_EQ(TIniFile(path).ReadString("Name", "UpFile", "x"), c.read) << c.stored;
    }
}

// What a read would change goes inside one more pair of double quotes, so every value reads
// back as it was written; any other value is written as it is.
TEST_F(IniFileTest, WrittenValuesReadBackWhole) {
    const struct {
        const char* value;
        const char* line;
    } cases[] = {
        {"trip", "UpFile=trip"},
        {"\"trip\"", "UpFile=\"\"trip\"\""},
        {"'trip'", "UpFile=\"'trip'\""},
        {" trip", "UpFile=\" trip\""},
        {"trip\t", "UpFile=\"trip\t\""},
        {"\"trip", "UpFile=\"trip"},
        {"tr\"ip\"", "UpFile=tr\"ip\""},
        {"\"", "UpFile=\""},
        {"", "UpFile="},
        {"写真 '1'", "UpFile=写真 '1'"},
    };
    const QString path = PathOf("k.ini");
    for (const auto& c : cases) {
        QFile::remove(path);
        TIniFile(path).WriteString("Name", "UpFile", c.value);
        EXPECT_EQ(Get(path), std::string("[Name]\n") + c.line + "\n") << c.value;
        EXPECT_EQ(TIniFile(path).ReadString("Name", "UpFile", "x"), c.value);
    }
}

// A write changes its one line and keeps every other byte: comments, foreign sections, CRLF,
// the byte-order mark, duplicates and lines longer than any read buffer.
TEST_F(IniFileTest, OtherContentSurvivesAWrite) {
    const QString path = PathOf("k.ini");
    const std::string longLine = "Long=" + std::string(5000, 'q');
    const std::string before = "\xEF\xBB\xBF; kept\r\n[Other]\r\n" + longLine +
                               "\r\n\r\n[name]\r\nupfile=old\r\nUpFile=dup\r\nExtra = 1\r\n\r\n[Tail]\r\nT=1";
    Put(path, before);
    TIniFile(path).WriteString("Name", "UpFile", "new");
    std::string expected = before;
    expected.replace(expected.find("upfile=old"), 10, "UpFile=new");
    EXPECT_EQ(Get(path), expected);

    // A new key goes after the section's last entry; a new section at the end.
    TIniFile(path).WriteString("Name", "UpFolder", "/f/");
    TIniFile(path).WriteString("IntData", "NawNo", "3");
    expected.replace(expected.find("Extra = 1\r\n"), 11, "Extra = 1\r\nUpFolder=/f/\r\n");
    expected += "\n[IntData]\nNawNo=3\n";
    EXPECT_EQ(Get(path), expected);
    EXPECT_EQ(TIniFile(path).ReadString("Other", "Long", ""), std::string(2047, 'q'));
}

// Reads return at most 2047 bytes; a cut never ends inside a character.
TEST_F(IniFileTest, LongValuesAreCut) {
    const QString path = PathOf("k.ini");
    TIniFile ini(path);
    ini.WriteString("Name", "UpFile", std::string(3000, 'a'));
    EXPECT_EQ(ini.ReadString("Name", "UpFile", ""), std::string(2047, 'a'));
    ini.WriteString("Name", "UpFile", std::string(2047, 'b'));
    EXPECT_EQ(ini.ReadString("Name", "UpFile", ""), std::string(2047, 'b'));
    // 2046 ASCII bytes then a three-byte character: the character does not fit.
    ini.WriteString("Name", "UpFolder", std::string(2046, 'c') + "写真");
    EXPECT_EQ(ini.ReadString("Name", "UpFolder", ""), std::string(2046, 'c'));
}

// A file that cannot be written gives "<path> に書き込めません".
TEST_F(IniFileTest, UnwritableFolderGivesTheText) {
    const QString path = PathOf("missing-folder/k.ini");
    try {
        TIniFile(path).WriteString("Name", "UpFile", "x");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), path.toStdString() + " に書き込めません");
    }
    EXPECT_FALSE(QFile::exists(path));

    if (geteuid() != 0) {  // permissions do not stop root
        const QString folder = PathOf("ro");
        ASSERT_TRUE(QDir().mkdir(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const QString file = folder + "/k.ini";
        EXPECT_THROW(TIniFile(file).WriteString("Name", "UpFile", "x"), std::runtime_error);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// A write that fails half way (here: the file-size limit, as on a full disk) leaves the old
// file exactly as it was, and no temporary file behind.
TEST_F(IniFileTest, InterruptedWriteLeavesOldFile) {
    const QString path = PathOf("k.ini");
    const std::string before = "[Name]\nUpFile=keep\n[IntData]\nNawNo=5\n";
    Put(path, before);
    const ChildEnd end = RunInChild(
        [&] {
            try {
                TIniFile(path).WriteString("Name", "UpFile", std::string(1000, 'z'));
            } catch (const std::runtime_error& e) {
                return std::string(e.what()) == path.toStdString() + " に書き込めません" ? 0 : 2;
            }
            return 1;
        },
        {0, 64});
    ASSERT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(end.code, 0) << "1: the write reported success, 2: wrong message";
    EXPECT_EQ(Get(path), before);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"k.ini"});
}

// A line break in a value, a key or a section would become lines of their own, read back as
// other entries (a folder name may hold one). Such a write is refused with its own text before
// anything is touched: the file stays byte for byte, and no temporary file is left.
TEST_F(IniFileTest, LineBreaksAreRefusedAndNothingIsWritten) {
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Name", "UpFolder", "/home/u/a\nb/"},
        {"Name", "UpFolder", "/home/u/a\rb/"},
        {"Name", "UpFile", "trip\r\n[IntData]\r\nNawNo=1"},
        {"Name", "UpFile", "\n"},
        {"Name", "Up\nFile", "x"},
        {"Na\rme", "UpFile", "x"},
    };
    const QString path = PathOf("k.ini");
    const std::string before = "[Name]\r\nUpFile=keep\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Put(path, before);
        try {
            TIniFile(path).WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "改行を含む値は設定ファイルに保存できません: " + path.toStdString());
        }
        EXPECT_THROW(TIniFile(path).CheckStorable(c.section, c.key, c.value), std::runtime_error);
        EXPECT_EQ(Get(path), before);
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  QStringList{"k.ini"});
    }
    // Blanks, tabs and other control bytes are no line break.
    EXPECT_NO_THROW(TIniFile(path).CheckStorable("Name", "UpFile", " a\tb\x01 "));
    // A missing file is not made by a refused write either.
    QFile::remove(path);
    EXPECT_THROW(TIniFile(path).WriteString("Name", "UpFile", "a\nb"), std::runtime_error);
    EXPECT_FALSE(QFile::exists(path));
}

// A new file gets 0666 less the file-creation mask, as any new file; a replaced file keeps its
// permissions; no temporary file stays beside it.
TEST_F(IniFileTest, WrittenFileModes) {
    const QString path = PathOf("k.ini");
    const QByteArray bytes = QFile::encodeName(path);
    const mode_t mask = ::umask(027);
    TIniFile(path).WriteString("Name", "UpFile", "a");
    struct stat info {};
    ASSERT_EQ(::stat(bytes.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ::umask(mask);

    for (const mode_t mode : {0600u, 0644u, 0664u}) {
        ASSERT_EQ(::chmod(bytes.constData(), mode), 0);
        TIniFile(path).WriteString("Name", "UpFile", std::to_string(mode));
        ASSERT_EQ(::stat(bytes.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(TIniFile(path).ReadString("Name", "UpFile", ""), std::to_string(mode));
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"k.ini"});
}

// Only the file's own name must not be a link: a folder reached through a link is the user's
// way of placing it, and the file is read and written in the folder the link leads to.
TEST_F(IniFileTest, FolderReachedThroughALinkIsUsed) {
    ASSERT_TRUE(QDir().mkdir(PathOf("real")));
    ASSERT_EQ(::symlink("real", QFile::encodeName(PathOf("via")).constData()), 0);
    TIniFile(PathOf("via/k.ini")).WriteString("IntData", "NawNo", "5");
    EXPECT_EQ(Get(PathOf("real/k.ini")), "[IntData]\nNawNo=5\n");
    EXPECT_EQ(TIniFile(PathOf("via/k.ini")).ReadString("IntData", "NawNo", ""), "5");
}

// ReadInt32 goes through the integer conversion; the fallback stands for anything else.
TEST_F(IniFileTest, IntegerReads) {
    const QString path = PathOf("k.ini");
    const struct {
        const char* stored;
        std::int32_t read;
    } cases[] = {{"12", 12}, {"$10", 16}, {"-5", -5}, {"12a", 7}, {"", 7}, {"2147483648", 7}};
    for (const auto& c : cases) {
        Put(path, std::string("[IntData]\nNawNo=") + c.stored + "\n");
        EXPECT_EQ(TIniFile(path).ReadInt32("IntData", "NawNo", 7), c.read) << c.stored;
    }
    EXPECT_EQ(TIniFile(path).ReadInt32("IntData", "Other", 7), 7);
}

}  // namespace
