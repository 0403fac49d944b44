// The output folder from the folder browser, and the file-manager launch.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/mainwindowtest.h"
#include "tests/support/testfiles.h"

namespace {

using OutputFolderTest = MainWindowTest;

// Confirmed, cancelled and the root: the folder text always gets one "/" more, is stored, and
// the next browse pre-selects the folder confirmed last.
TEST_F(OutputFolderTest, BrowserAnswersSetAndStoreTheFolder) {
    struct Step {
        std::optional<QString> answer;
        QString preselect;  // what the browser was opened with
        QString folder;     // Edit5 and the stored value afterwards
    };
    const Step steps[] = {
        {"/home/u/out", "", "/home/u/out/"},
        {std::nullopt, "/home/u/out", "/home/u/out/"},  // cancelled: nothing changes
        {"/", "/home/u/out", "//"},                     // the root keeps its own "/"
        {"/media/写真", "/", QString::fromUtf8("/media/写真/")},
    };
    auto form = OpenWindow();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.folder.toStdString());
        shell.browseAnswers = {step.answer};
        Click(form->SpeedButton2);
        ASSERT_FALSE(shell.preselects.empty());
        EXPECT_EQ(shell.preselects.back(), step.preselect);
        EXPECT_EQ(form->Edit5->Text(), step.folder);
        EXPECT_EQ(IniValue(SettingsFile(), "Name", "UpFolder"), step.folder.toStdString());
    }
    EXPECT_TRUE(shell.errors.empty());
}

// The pre-selection lives as long as the window: after a restart nothing is pre-selected,
// although the field shows the stored folder.
TEST_F(OutputFolderTest, RestartPreselectsNothing) {
    {
        auto first = OpenWindow();
        shell.browseAnswers = {QString("/srv/out")};
        Click(first->SpeedButton2);
    }
    auto second = OpenWindow();
    EXPECT_EQ(second->Edit5->Text(), "/srv/out/");
    shell.browseAnswers = {std::nullopt};
    Click(second->SpeedButton2);
    ASSERT_EQ(shell.preselects.size(), 2u);
    EXPECT_EQ(shell.preselects[1], QString());
}

// A failed settings write: the error box names the settings file; the field already holds
// the new folder, the file keeps nothing new.
TEST_F(OutputFolderTest, FailedSettingsWriteIsReported) {
    const QString blocker = Dir() + "/plainfile";
    std::ofstream(blocker.toStdString()) << "x";
    const QString settings = blocker + "/kavrino.ini";  // its folder is a file: never writable
    options_.settings.path = settings;
    auto form = OpenWindow();
    shell.browseAnswers = {QString("/home/u/out")};
    Click(form->SpeedButton2);
    EXPECT_EQ(shell.errors, std::vector<QString>{settings + QString::fromUtf8(" に書き込めません.")});
    EXPECT_EQ(form->Edit5->Text(), "/home/u/out/");
}

// A chosen folder whose name holds a line break cannot be stored: the error box says so, the
// field holds the folder for this session as after any failed write, and the settings file
// stays byte for byte.
TEST_F(OutputFolderTest, FolderWithALineBreakIsNotStored) {
    Put("[Name]\nUpFolder=/srv/old/\n");
    auto form = OpenWindow();
    for (const char* chosen : {"/home/u/a\nb", "/home/u/a\rb"}) {
        SCOPED_TRACE(chosen);
        shell.errors.clear();
        shell.browseAnswers = {QString(chosen)};
        Click(form->SpeedButton2);
        EXPECT_EQ(shell.errors, std::vector<QString>{QString::fromUtf8("改行を含む値は設定ファイルに保存できません: ") +
                                                     SettingsFile() + "."});
        EXPECT_EQ(form->Edit5->Text(), QString(chosen) + "/");
        EXPECT_EQ(ReadText(SettingsFile().toStdString()), "[Name]\nUpFolder=/srv/old/\n");
    }
}

// The file manager: started once per press; a failure shows "Exec Error <code>." and nothing else.
TEST_F(OutputFolderTest, FileManagerLaunchSucceedsOrReportsTheCode) {
    auto form = OpenWindow();
    shell.launchResult = 0;
    Click(form->SpeedButton3);
    Click(form->SpeedButton3);
    EXPECT_EQ(shell.launches, 2);
    EXPECT_TRUE(shell.boxes.empty());

    shell.launchResult = 2;
    Click(form->SpeedButton3);
    EXPECT_EQ(shell.launches, 3);
    EXPECT_EQ(shell.boxes, std::vector<QString>{"E:Exec Error 2."});
}

}  // namespace
