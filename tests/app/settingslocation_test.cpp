// Where the settings file lives: beside the executable when its folder can be written,
// otherwise in the user's configuration folder, made on the first write and never by a read.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "app/form1.h"
#include "app/settingslocation.h"
#include "platform/application.h"
#include "tests/support/recordingshell.h"

namespace {

const uid_t kNobody = 65534;

TEST(SettingsLocation, ChosenFromFolderAndEnvironment) {
    const struct {
        const char* exe;
        bool writable;
        const char* xdg;
        const char* home;
        const char* path;
        bool made;
    } cases[] = {
        // A writable folder keeps the file beside the executable whatever the environment says.
        {"/opt/k/bin/kavrino", true, "/cfg", "/home/u", "/opt/k/bin/kavrino.ini", false},
        {"/opt/k/bin/kavrino", true, "", "", "/opt/k/bin/kavrino.ini", false},
        // Otherwise XDG_CONFIG_HOME when it is absolute, however it ends.
        {"/opt/k/bin/kavrino", false, "/cfg", "/home/u", "/cfg/kavrino/kavrino.ini", true},
        {"/opt/k/bin/kavrino", false, "/cfg//", "/home/u", "/cfg/kavrino/kavrino.ini", true},
        {"/opt/k/bin/kavrino", false, "/", "/home/u", "/kavrino/kavrino.ini", true},
        // Unset, empty or relative: ~/.config.
        {"/opt/k/bin/kavrino", false, "", "/home/u", "/home/u/.config/kavrino/kavrino.ini", true},
        {"/opt/k/bin/kavrino", false, "cfg", "/home/u", "/home/u/.config/kavrino/kavrino.ini", true},
        {"/opt/k/bin/kavrino", false, "./cfg", "/home/u/", "/home/u/.config/kavrino/kavrino.ini", true},
        {"/opt/k/bin/kavrino", false, "~/cfg", "/home/u", "/home/u/.config/kavrino/kavrino.ini", true},
        // No usable home at all: beside the executable, where a write then names that file.
        {"/opt/k/bin/kavrino", false, "cfg", "", "/opt/k/bin/kavrino.ini", false},
        {"/opt/k/bin/kavrino", false, "", "home", "/opt/k/bin/kavrino.ini", false},
        // Under /usr/ (the package's folders) the configuration folder even when root may write
        // beside the executable.
        {"/usr/bin/kavrino", true, "", "/root", "/root/.config/kavrino/kavrino.ini", true},
        {"/usr/bin/kavrino", true, "/cfg", "/root", "/cfg/kavrino/kavrino.ini", true},
        {"/usr/bin/kavrino", false, "", "/home/u", "/home/u/.config/kavrino/kavrino.ini", true},
        {"/usr/lib/kavrino/kavrino", true, "", "/root", "/root/.config/kavrino/kavrino.ini", true},
        {"/usr/local/../bin/kavrino", true, "", "/root", "/root/.config/kavrino/kavrino.ini", true},
        // The administrator's /usr/local/ and look-alike folders keep the writability rule.
        {"/usr/local/bin/kavrino", true, "", "/root", "/usr/local/bin/kavrino.ini", false},
        {"/usr/local/bin/kavrino", false, "", "/home/u", "/home/u/.config/kavrino/kavrino.ini", true},
        {"/usr/bin/../local/bin/kavrino", true, "", "/root", "/usr/bin/../local/bin/kavrino.ini", false},
        {"/usrlocal/bin/kavrino", true, "", "/root", "/usrlocal/bin/kavrino.ini", false},
        {"/home/u/usr/bin/kavrino", true, "", "/home/u", "/home/u/usr/bin/kavrino.ini", false},
        // Under /usr/ without any usable home there is no other place.
        {"/usr/bin/kavrino", true, "", "", "/usr/bin/kavrino.ini", false},
    };
    for (const auto& c : cases) {
        const SettingsLocation location = ChooseSettingsLocation(QString::fromUtf8(c.exe), c.writable, c.xdg, c.home);
        EXPECT_EQ(location.path.toStdString(), c.path)
            << c.exe << " " << c.writable << " '" << c.xdg << "' '" << c.home << "'";
        EXPECT_EQ(location.makeFolderOnWrite, c.made) << c.exe << " " << c.path;
    }
}

// The folder beside the executable holds the settings only when it is the running user's own:
// owned by that user, writable by that user, and by no one else (group or others). Root may
// write everywhere, so ownership is what keeps root out of another user's folder.
TEST(SettingsLocation, FolderBesideTheExecutableMustBeTheUsersOwn) {
    const struct {
        const char* label;
        FolderFacts facts;
        bool keeps;
    } cases[] = {
        {"own, 0755", {true, 1000, S_IFDIR | 0755, 1000}, true},
        {"own, 0700", {true, 1000, S_IFDIR | 0700, 1000}, true},
        {"own, 0555 but writable (root)", {true, 0, S_IFDIR | 0555, 0}, true},
        {"own, not writable", {false, 1000, S_IFDIR | 0555, 1000}, false},
        {"group may write", {true, 1000, S_IFDIR | 0775, 1000}, false},
        {"others may write", {true, 1000, S_IFDIR | 0757, 1000}, false},
        {"sticky and open to all", {true, 1000, S_IFDIR | 01777, 1000}, false},
        {"another user's, root runs", {true, 1000, S_IFDIR | 0755, 0}, false},
        {"root's, a user runs", {true, 0, S_IFDIR | 0777, 1000}, false},
        {"another user's, writable to us", {true, 1001, S_IFDIR | 0700, 1000}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderKeepsSettings(c.facts), c.keeps) << c.label;
}

// The process's choice for executables in real folders of a temporary tree: kept beside only
// in a folder of the user's own that no one else may write. As root, also a folder given to
// another user (root could write there, and that user could plant a link).
TEST(SettingsLocation, ProcessChoiceFollowsTheFoldersOwnerAndMode) {
    QTemporaryDir top;
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner;  // chowned to another user: only root can do that
        bool beside;
    } cases[] = {
        {"mine", 0755, false, true},       {"private", 0700, false, true}, {"group", 0775, false, false},
        {"others", 0757, false, false},    {"tmp", 01777, false, false},   {"theirs", 0755, true, false},
        {"theirsopen", 0777, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = top.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QByteArray bytes = QFile::encodeName(folder);
        ASSERT_EQ(chmod(bytes.constData(), c.mode), 0);
        if (c.otherOwner) {
            if (geteuid() != 0) continue;  // an ordinary user cannot give a folder away
            ASSERT_EQ(chown(bytes.constData(), kNobody, kNobody), 0);
        }
        const QString exe = folder + "/kavrino";
        const SettingsLocation location = SettingsLocationOfProcess(exe);
        if (c.beside) {
            EXPECT_EQ(location.path, folder + "/kavrino.ini");
            EXPECT_FALSE(location.makeFolderOnWrite);
        } else {
            EXPECT_NE(location.path, folder + "/kavrino.ini");
            EXPECT_TRUE(location.makeFolderOnWrite) << location.path.toStdString();
        }
    }
    EXPECT_FALSE(FolderFactsOf(QFile::encodeName(top.filePath("missing")).constData()).has_value());
}

// The probe as an ordinary user: root may write anywhere, so when the tests run as root the
// probe runs in a child that has become the unprivileged user first.
class WritableProbe : public testing::Test {
protected:
    // FolderWritable(folder) as seen by an unprivileged user; nothing when that user cannot be
    // taken on.
    static std::optional<bool> AsOrdinaryUser(const QString& folder) {
        const QByteArray bytes = QFile::encodeName(folder);
        if (geteuid() != 0) return FolderWritable(bytes.constData());
        const pid_t child = fork();
        if (child < 0) return std::nullopt;
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                setresuid(kNobody, kNobody, kNobody) != 0)
                _exit(2);
            _exit(FolderWritable(bytes.constData()) ? 1 : 0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
        return WEXITSTATUS(status) == 1;
    }

    void SetUp() override {
        // The temporary folder is 0700; the unprivileged user must be able to reach inside.
        ASSERT_EQ(chmod(QFile::encodeName(top_.path()).constData(), 0755), 0);
    }

    QString Folder(const char* name, mode_t mode) {
        const QString path = top_.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }

    QTemporaryDir top_;
};

TEST_F(WritableProbe, OwnersFolderOnlyWhenItMayWrite) {
    const struct {
        const char* name;
        mode_t mode;
        bool writable;
    } cases[] = {
        {"open", 0777, true},
        {"sticky", 01777, true},
        {"readonly", 0555, false},
        {"ownerwrite", 0755, geteuid() != 0},  // as root, a folder of root's that others cannot write
        {"nosearch", 0666, false},
    };
    for (const auto& c : cases) {
        const auto seen = AsOrdinaryUser(Folder(c.name, c.mode));
        ASSERT_TRUE(seen.has_value()) << "could not act as an unprivileged user";
        EXPECT_EQ(*seen, c.writable) << c.name;
    }
    EXPECT_FALSE(*AsOrdinaryUser(top_.filePath("missing")));
}

// The process's own choice: the test executables live in the build tree, which the user who
// built it can write, so the file is beside the executable as the extension rule names it.
TEST(SettingsLocation, ProcessInItsBuildTreeKeepsItBeside) {
    const QString exe = QCoreApplication::applicationFilePath();
    const SettingsLocation location = SettingsLocationOfProcess(exe);
    EXPECT_EQ(location.path, SettingsPathFor(exe));
    EXPECT_FALSE(location.makeFolderOnWrite);
}

class ConfigFolderTest : public testing::Test {
protected:
    QTemporaryDir home_;
    QString config_ = home_.filePath(".config");
    QString path_ = config_ + "/kavrino/kavrino.ini";
    // A window whose settings file is in the user's configuration folder, made on first write.
    const WindowOptions options_{{path_, true}, 0};
    RecordingShell shell_;
};

// Start-up reads make nothing; the first write makes both missing folders, private to the user.
TEST_F(ConfigFolderTest, FirstWriteMakesThePrivateFolder) {
    TForm1 form(options_);
    EXPECT_EQ(form.NextAutoNo, 1);
    EXPECT_EQ(form.Edit3->Text(), "");
    EXPECT_FALSE(QFileInfo::exists(config_));

    form.WriteIniStr("Name", "UpFile", "旅行");
    form.WriteIniInt("IntData", "NawNo", 4);
    for (const QString& folder : {config_, config_ + "/kavrino"}) {
        ASSERT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  QFileDevice::Permissions())
            << folder.toStdString();
    }
    TForm1 again(options_);
    EXPECT_EQ(again.Edit3->Text(), "旅行");
    EXPECT_EQ(again.NextAutoNo, 4);
    EXPECT_TRUE(shell_.errors.empty());
}

// An existing configuration folder keeps its mode and its other files.
TEST_F(ConfigFolderTest, ExistingFolderIsUsedAsItIs) {
    ASSERT_TRUE(QDir().mkpath(config_ + "/kavrino"));
    ASSERT_EQ(chmod(QFile::encodeName(config_).constData(), 0755), 0);
    QFile other(config_ + "/other.conf");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    TForm1 form(options_);
    form.WriteIniStr("Name", "UpFolder", "/srv/out/");
    EXPECT_EQ(QFileInfo(config_).permissions() & QFile::ReadOther, QFile::ReadOther);
    EXPECT_TRUE(QFile::exists(config_ + "/other.conf"));
    EXPECT_EQ(form.ReadIniStr("Name", "UpFolder"), "/srv/out/");
}

// A folder that cannot be made (a file stands in its way): the error names the file in use.
TEST_F(ConfigFolderTest, FolderThatCannotBeMadeNamesTheFile) {
    QFile blocker(config_);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TForm1 form(options_);
    RunHandlerGuarded([&form] { form.WriteIniStr("Name", "UpFile", "x"); });
    ASSERT_EQ(shell_.errors.size(), 1u);
    EXPECT_EQ(shell_.errors[0], path_ + " に書き込めません.");
    EXPECT_EQ(form.SettingsPath(), path_);
}

}  // namespace
