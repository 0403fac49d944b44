// The Create command through the window: its refusals, whole runs over real JPEG files, the
// serial counter across runs and restarts, and the runs that meet a failure on the way.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "batch/batchtexts.h"
#include "tests/support/dragdrop.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/mainwindowtest.h"
#include "tests/support/testfiles.h"

namespace {

QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), utf8.size()); }

const QString kDropInstruction = Q(batchtexts::kDropInstruction);
const QString kClosing800x600 = QString::fromUtf8("800*600ピクセルで保存しました");

class CreateRunTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(Dir() + "/src"));
        ASSERT_TRUE(QDir().mkpath(Dir() + "/out"));
    }

    // `count` small JPEGs of differing sizes and proportions.
    std::vector<std::string> MakeSources(int count, const std::string& stem = "s") {
        static const int sizes[][2] = {{64, 48}, {40, 70}, {33, 21}, {16, 16}};
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            const std::string path = DirBytes() + "/src/" + stem + std::to_string(i + 1) + ".jpg";
            MakeJpeg(path, sizes[i % 4][0], sizes[i % 4][1]);
            paths.push_back(path);
        }
        return paths;
    }

    std::string Out(const std::string& name) const { return DirBytes() + "/out/" + name; }

    // Folder and prefix as a user types them; the prefix refreshes the red preview label.
    void SetFolderAndPrefix(TForm1& form, const QString& prefix = "img") {
        TypeInto(form.Edit5, Dir() + "/out/");
        TypeInto(form.Edit3, prefix);
    }

    void ExpectStatusAtRest(TForm1& form) {
        EXPECT_EQ(form.Label8->Caption(), kDropInstruction);
        EXPECT_EQ(form.Label8->palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    std::vector<QString> OutFiles() const {
        std::vector<QString> names;
        for (const QString& name : QDir(Dir() + "/out").entryList(QDir::Files, QDir::Name))
            names.push_back(name);
        return names;
    }
};

// Refusals come in a fixed order, each with its own box and nothing else changed.
TEST_F(CreateRunTest, RefusalsComeInOrderAndChangeNothing) {
    auto form = OpenWindow();
    const QString statusBefore = form->Label8->Caption();

    Click(form->SpeedButton1);
    TypeInto(form->Edit5, Dir() + "/out/");
    EraseField(form->Edit4);
    TypeInto(form->Edit3, "a");
    EraseField(form->Edit3);  // the preview label is now empty
    ASSERT_EQ(form->Label10->Caption(), QString());
    Click(form->SpeedButton1);
    TypeInto(form->Edit3, "p");
    Click(form->SpeedButton1);  // Edit4 is empty
    TypeInto(form->Edit4, "1a");
    Click(form->SpeedButton1);
    EXPECT_EQ(form->Edit4->Text(), "1a");
    TypeInto(form->Edit4, "-5");
    Click(form->SpeedButton1);  // no file listed, after the start number became 0

    const std::vector<QString> expected = {
        Q(batchtexts::kNoFolder),      Q(batchtexts::kNoFileName),
        Q(batchtexts::kNoStartNumber), QString::fromUtf8("E:'1a' は整数ではありません."),
        Q(batchtexts::kNoSourceFiles),
    };
    EXPECT_EQ(shell.boxes, expected);
    EXPECT_EQ(form->Edit4->Text(), "0");
    EXPECT_EQ(form->Label8->Caption(), statusBefore);
    EXPECT_FALSE(FileExists(SettingsFile().toStdString()));  // no prefix stored by a refusal
    EXPECT_TRUE(OutFiles().empty());
}

// A run of three files, with manual and with automatic numbering.
class ThreeFileRunTest : public CreateRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ThreeFileRunTest, WritesEveryFileAtTheSizeAndQualityThenEmptiesTheList) {
    const bool automatic = GetParam();
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    TypeInto(form->SpinEdit1, "85");
    if (automatic) Click(form->CheckBox1);
    form->WMDropFiles(MakeSources(3));
    ASSERT_EQ(form->GridRows, 4);

    // At the closing box the list is already empty and the status line still says 変換中.
    QString statusAtBox;
    QColor colourAtBox;
    int rowsAtBox = -1;
    shell.onBox = [&] {
        statusAtBox = form->Label8->Caption();
        colourAtBox = form->Label8->palette().color(QPalette::WindowText);
        rowsAtBox = form->GridRows;
    };
    Click(form->SpeedButton1);

    EXPECT_EQ(shell.boxes, std::vector<QString>{kClosing800x600});
    EXPECT_EQ(statusAtBox, Q(batchtexts::kConverting));
    EXPECT_EQ(colourAtBox, QColor(Qt::red));
    EXPECT_EQ(rowsAtBox, 1);
    const std::string cjpegTables = CjpegQuantTables(85);
    ASSERT_FALSE(cjpegTables.empty());
    for (const char* name : {"img1.jpg", "img2.jpg", "img3.jpg"}) {
        const auto size = DecodedSizeOf(Out(name));
        ASSERT_TRUE(size.has_value()) << name;
        EXPECT_EQ(size->width, 800) << name;
        EXPECT_EQ(size->height, 600) << name;
        EXPECT_EQ(QuantTables(Out(name)), cjpegTables) << name << ": not written at quality 85";
    }
    EXPECT_EQ(OutFiles().size(), 3u);
    EXPECT_EQ(form->GridRows, 1);
    EXPECT_EQ(form->StringGrid1->RowCount(), 1);
    ExpectStatusAtRest(*form);
    EXPECT_EQ(IniValue(SettingsFile(), "Name", "UpFile"), "img");
    if (automatic) {
        EXPECT_EQ(form->NextAutoNo, 4);
        EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "4");
    } else {
        EXPECT_EQ(form->NextAutoNo, 1);
        EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Numbering, ThreeFileRunTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Automatic" : "Manual"; });

// The counter continues in a second window that reads the same settings file.
TEST_F(CreateRunTest, AutomaticNumberingContinuesAfterARestart) {
    {
        auto first = OpenWindow();
        SetFolderAndPrefix(*first);
        Click(first->CheckBox1);
        first->WMDropFiles(MakeSources(3, "a"));
        Click(first->SpeedButton1);
        EXPECT_EQ(first->StaticText2->Caption(), "1");  // not refreshed by the run
    }
    auto second = OpenWindow();
    EXPECT_EQ(second->StaticText2->Caption(), "4");
    EXPECT_EQ(second->Edit3->Text(), "img");   // the stored prefix
    TypeInto(second->Edit5, Dir() + "/out/");  // a typed folder is not stored
    Click(second->CheckBox1);
    second->WMDropFiles(MakeSources(2, "b"));
    Click(second->SpeedButton1);

    const std::vector<QString> expected = {"img1.jpg", "img2.jpg", "img3.jpg", "img4.jpg", "img5.jpg"};
    EXPECT_EQ(OutFiles(), expected);
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "6");
}

// Two windows open at once on one settings file, both numbering automatically and continuing
// (item 0): the second window's run goes on after the first one's numbers instead of writing
// over its outputs, and says where it started; the first then continues after the second.
TEST_F(CreateRunTest, TwoWindowsOpenAtOnceNeverShareANumber) {
    Put("[IntData]\nNawNo=12\n");
    auto first = OpenWindow();
    auto second = OpenWindow();
    for (TForm1* form : {first.get(), second.get()}) {
        SetFolderAndPrefix(*form);
        Click(form->CheckBox1);
        ASSERT_EQ(form->RadioGroup2->ItemIndex(), 0);
        EXPECT_EQ(form->StaticText2->Caption(), "12");
    }

    first->WMDropFiles(MakeSources(2, "a"));
    Click(first->SpeedButton1);
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img12.jpg", "img13.jpg"}));
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "14");
    EXPECT_EQ(first->StaticText2->Caption(), "12");  // its own counter: not refreshed, as designed
    const std::vector<uint8_t> firstOutputs[] = {ReadBytes(Out("img12.jpg")), ReadBytes(Out("img13.jpg"))};

    // Other sources of other sizes, so that a file written over would differ.
    const std::vector<std::string> others = MakeSources(4, "b");
    second->WMDropFiles({others[2], others[3]});
    Click(second->SpeedButton1);
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img12.jpg", "img13.jpg", "img14.jpg", "img15.jpg"}));
    EXPECT_EQ(ReadBytes(Out("img12.jpg")), firstOutputs[0]);
    EXPECT_EQ(ReadBytes(Out("img13.jpg")), firstOutputs[1]);
    EXPECT_EQ(second->StaticText2->Caption(), "14");
    EXPECT_EQ(second->NextAutoNo, 16);
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "16");
    EXPECT_EQ(shell.messages, std::vector<QString>(2, kClosing800x600));
    EXPECT_TRUE(shell.errors.empty());

    first->WMDropFiles(MakeSources(1, "c"));
    Click(first->SpeedButton1);
    EXPECT_EQ(OutFiles().size(), 5u);
    EXPECT_TRUE(QFile::exists(Out("img16.jpg").c_str()));
    EXPECT_EQ(first->StaticText2->Caption(), "16");
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "17");
}

// The restart item stays the user's own choice in a window that shares the file: it starts at
// 1 whatever the stored counter says.
TEST_F(CreateRunTest, RestartItemIgnoresAnotherWindowsCounter) {
    Put("[IntData]\nNawNo=12\n");
    auto first = OpenWindow();
    auto second = OpenWindow();
    for (TForm1* form : {first.get(), second.get()}) {
        SetFolderAndPrefix(*form);
        Click(form->CheckBox1);
    }
    first->WMDropFiles(MakeSources(2, "a"));
    Click(first->SpeedButton1);  // 12, 13
    ClickRadio(second->RadioGroup2->Button(1));
    second->WMDropFiles(MakeSources(1, "b"));
    Click(second->SpeedButton1);
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img1.jpg", "img12.jpg", "img13.jpg"}));
    EXPECT_EQ(second->StaticText2->Caption(), "12");
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "2");
}

// One window alone: selecting item 1 and then item 0 again before a run starts the run at 1,
// as designed, since no other window has stored a counter meanwhile.
TEST_F(CreateRunTest, RestartThenContinueInOneWindowStartsAtOne) {
    Put("[IntData]\nNawNo=12\n");
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    Click(form->CheckBox1);
    ClickRadio(form->RadioGroup2->Button(1));
    ClickRadio(form->RadioGroup2->Button(0));
    ASSERT_EQ(form->RadioGroup2->ItemIndex(), 0);
    form->WMDropFiles(MakeSources(2));
    Click(form->SpeedButton1);
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img1.jpg", "img2.jpg"}));
    EXPECT_EQ(form->StaticText2->Caption(), "12");
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "3");
}

// A prefix holding a line break (pasted into the field) cannot be stored: the run stops before
// any file with the error box saying why, and the settings file stays byte for byte.
TEST_F(CreateRunTest, PrefixWithALineBreakIsNotStored) {
    Put("[Name]\r\nUpFile=old\r\n[IntData]\r\nNawNo=5\r\n");
    const std::string before = ReadText(SettingsFile().toStdString());
    auto form = OpenWindow();
    TypeInto(form->Edit5, Dir() + "/out/");
    Click(form->CheckBox1);
    form->Edit3->SetText("a\nb");
    ASSERT_EQ(form->Label10->Caption(), "a\nb1");
    form->WMDropFiles(MakeSources(2));
    Click(form->SpeedButton1);
    EXPECT_EQ(shell.boxes,
              std::vector<QString>{"E:" + QString::fromUtf8("改行を含む値は設定ファイルに保存できません: ") +
                                   SettingsFile() + "."});
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_EQ(ReadText(SettingsFile().toStdString()), before);
    EXPECT_EQ(form->GridRows, 3);
    EXPECT_EQ(form->NextAutoNo, 5);
    ExpectStatusAtRest(*form);
}

// Item 1 restarts every run at 1 while it stays selected; the restart is not stored by itself.
TEST_F(CreateRunTest, RestartItemStartsEachRunAtOne) {
    Put("[IntData]\nNawNo=12\n");
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    Click(form->CheckBox1);
    EXPECT_EQ(form->StaticText2->Caption(), "12");
    ClickRadio(form->RadioGroup2->Button(1));
    EXPECT_EQ(form->NextAutoNo, 1);
    EXPECT_EQ(form->StaticText2->Caption(), "12");
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "12");

    for (int run = 0; run < 2; ++run) {
        for (const QString& name : OutFiles())
            QFile::remove(Dir() + "/out/" + name);
        form->WMDropFiles(MakeSources(2));
        Click(form->SpeedButton1);
        EXPECT_EQ(OutFiles(), (std::vector<QString>{"img1.jpg", "img2.jpg"})) << "run " << run;
        EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "3") << "run " << run;
    }
}

// A stored serial of 0 or below numbers from 0 and also sets the manual field to "0".
TEST_F(CreateRunTest, StoredSerialOfZeroOrBelowNumbersFromZero) {
    for (const char* stored : {"0", "-4"}) {
        SCOPED_TRACE(stored);
        Put(QByteArray("[IntData]\nNawNo=") + stored + "\n");
        for (const QString& name : OutFiles())
            QFile::remove(Dir() + "/out/" + name);
        auto form = OpenWindow();
        SetFolderAndPrefix(*form);
        Click(form->CheckBox1);
        form->WMDropFiles(MakeSources(2));
        Click(form->SpeedButton1);
        EXPECT_EQ(OutFiles(), (std::vector<QString>{"img0.jpg", "img1.jpg"}));
        EXPECT_EQ(form->Edit4->Text(), "0");
        EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "2");
    }
}

// An unreadable second file is reported, uses up its number, and the run goes on.
TEST_F(CreateRunTest, UnreadableSecondFileUsesUpItsNumber) {
    Put("[IntData]\nNawNo=7\n");
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    Click(form->CheckBox1);
    const std::vector<std::string> sources = MakeSources(3);
    form->WMDropFiles(sources);
    ASSERT_EQ(std::remove(sources[1].c_str()), 0);
    Click(form->SpeedButton1);

    const std::vector<QString> expected = {
        QString::fromStdString(sources[1]) + QString::fromUtf8("の読み込みに失敗しました。"),
        kClosing800x600,
    };
    EXPECT_EQ(shell.boxes, expected);
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img7.jpg", "img9.jpg"}));
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "10");
    EXPECT_EQ(form->GridRows, 1);
}

// Paint events pass between files, but a drop made during the run reaches no handler: the
// list the run empties is the list it started with.
TEST_F(CreateRunTest, DropDuringARunIsIgnored) {
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    const std::vector<std::string> sources = MakeSources(3);
    DropFiles(form->StringGrid1, {sources[0]});
    ASSERT_EQ(form->GridRows, 2);  // the same drop outside a run lists the file
    form->WMDropFiles({sources[1], sources[2]});
    ASSERT_EQ(std::remove(sources[1].c_str()), 0);  // its load message comes mid-run
    int rowsAfterDrop = -1;
    shell.onBox = [&] {
        if (!shell.messages.empty() && shell.messages.size() == 1) {
            DropFiles(form->StringGrid1, {sources[2]});
            rowsAfterDrop = form->GridRows;
        }
    };
    Click(form->SpeedButton1);
    EXPECT_EQ(rowsAfterDrop, 4);
    EXPECT_EQ(form->GridRows, 1);
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img1.jpg", "img3.jpg"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->GridRows, 1);  // nothing delivered late either
}

// A source that is a named pipe and an output that is one, neither with anyone at the other
// end: each gets its message at once, and the run goes on to its end.
TEST_F(CreateRunTest, NamedPipesAsSourceAndOutputGiveTheirMessagesAtOnce) {
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    const std::vector<std::string> sources = MakeSources(3);
    form->WMDropFiles(sources);
    // Listed as files, they became pipes afterwards.
    ASSERT_EQ(std::remove(sources[1].c_str()), 0);
    ASSERT_EQ(::mkfifo(sources[1].c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Out("img3.jpg").c_str(), 0600), 0);
    Click(form->SpeedButton1);

    const std::vector<QString> expected = {
        QString::fromStdString(sources[1]) + QString::fromUtf8("の読み込みに失敗しました。"),
        QString::fromStdString(Out("img3.jpg")) + QString::fromUtf8("の保存に失敗しました。"),
        kClosing800x600,
    };
    EXPECT_EQ(shell.boxes, expected);
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img1.jpg"}));  // img3.jpg is still the pipe
    EXPECT_EQ(form->GridRows, 1);
}

// Closing the window while a run is under way leaves no temporary file and no half-written
// output: the run goes on to its end with every output whole.
TEST_F(CreateRunTest, ClosingTheWindowDuringARunLeavesOnlyWholeOutputs) {
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    const std::vector<std::string> sources = MakeSources(4);
    form->WMDropFiles(sources);
    bool closedDuringRun = false;
    // Runs at the first chance the run gives the event loop, after its first file.
    QTimer::singleShot(0, form.get(), [&] {
        closedDuringRun = form->Label8->Caption() != kDropInstruction;
        form->close();
    });
    Click(form->SpeedButton1);
    EXPECT_TRUE(closedDuringRun);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img1.jpg", "img2.jpg", "img3.jpg", "img4.jpg"}));
    for (const QString& name : OutFiles()) {
        const std::optional<DecodedSize> size = DecodedSizeOf(Out(name.toStdString()));
        ASSERT_TRUE(size.has_value()) << name.toStdString();
        EXPECT_EQ(size->width, 800);
        EXPECT_EQ(size->height, 600);
    }
}

// A folder that does not exist: one save message per file, and the run still ends normally.
TEST_F(CreateRunTest, MissingFolderGivesOneSaveMessagePerFile) {
    auto form = OpenWindow();
    TypeInto(form->Edit5, Dir() + "/missing/");
    TypeInto(form->Edit3, "img");
    form->WMDropFiles(MakeSources(3));
    Click(form->SpeedButton1);

    const QString folder = Dir() + "/missing/img";
    const QString suffix = QString::fromUtf8("の保存に失敗しました。");
    const std::vector<QString> expected = {folder + "1.jpg" + suffix, folder + "2.jpg" + suffix,
                                           folder + "3.jpg" + suffix, kClosing800x600};
    EXPECT_EQ(shell.boxes, expected);
    EXPECT_EQ(form->GridRows, 1);
    ExpectStatusAtRest(*form);
}

// A decoding failure ends the run at its row: earlier outputs stay, the list keeps its rows,
// the window's counter does not advance, no report is shown, and the status line is back at
// rest. The numbers the run reserved stay used in the stored counter, so the next run goes on
// after them and never writes over the output the failed run made.
TEST_F(CreateRunTest, DecodingErrorEndsTheRunAndRestoresTheStatusLine) {
    Put("[IntData]\nNawNo=7\n");
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    Click(form->CheckBox1);
    const std::vector<std::string> sources = MakeSources(3);
    form->WMDropFiles(sources);
    std::ofstream(sources[1], std::ios::binary | std::ios::trunc).close();  // now 0 bytes
    QString statusAtBox;
    shell.onBox = [&] { statusAtBox = form->Label8->Caption(); };
    Click(form->SpeedButton1);

    ASSERT_EQ(shell.errors.size(), 1u);
    EXPECT_TRUE(shell.messages.empty());  // no closing report
    EXPECT_EQ(statusAtBox, kDropInstruction);
    EXPECT_EQ(OutFiles(), std::vector<QString>{"img7.jpg"});
    EXPECT_EQ(form->NextAutoNo, 7);
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "10");  // 7, 8, 9 reserved
    EXPECT_EQ(IniValue(SettingsFile(), "Name", "UpFile"), "img");   // stored before converting
    EXPECT_EQ(form->GridRows, 4);
    EXPECT_EQ(form->StringGrid1->RowCount(), 4);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(form->StringGrid1->Cell(3, row), QString::fromStdString(sources[row - 1]));
    }
    ExpectStatusAtRest(*form);

    // The damaged file mended, Create again over the kept list: the run continues after the
    // reserved numbers and shows where; img7.jpg stays the failed run's output.
    const std::vector<uint8_t> firstOutput = ReadBytes(Out("img7.jpg"));
    MakeJpeg(sources[1], 40, 70);
    Click(form->SpeedButton1);
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img10.jpg", "img11.jpg", "img12.jpg", "img7.jpg"}));
    EXPECT_EQ(ReadBytes(Out("img7.jpg")), firstOutput);
    EXPECT_EQ(form->StaticText2->Caption(), "10");
    EXPECT_EQ(form->NextAutoNo, 13);
    EXPECT_EQ(IniValue(SettingsFile(), "IntData", "NawNo"), "13");
}

// A settings file that cannot be written stops the run before any file, status line restored.
TEST_F(CreateRunTest, UnwritablePrefixStopsTheRunBeforeAnyFile) {
    const QString blocker = Dir() + "/plainfile";
    std::ofstream(blocker.toStdString()) << "x";
    const QString settings = blocker + "/kavrino.ini";  // its folder is a file: never writable
    options_.settings.path = settings;
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    form->WMDropFiles(MakeSources(2));
    Click(form->SpeedButton1);

    EXPECT_EQ(shell.boxes, std::vector<QString>{"E:" + settings + QString::fromUtf8(" に書き込めません.")});
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_EQ(form->GridRows, 3);
    ExpectStatusAtRest(*form);
}

// Numbers that would pass 2147483647, counting the stored successor with automatic numbering.
TEST_F(CreateRunTest, SerialNumbersBeyondTheSigned32BitRangeAreRefused) {
    struct Case {
        const char* settings;
        bool automatic;
        const char* start;
        bool refused;
        const char* lastName;
    };
    const Case cases[] = {
        {"", false, "2147483646", true, nullptr},
        {"", false, "2147483645", false, "img2147483647.jpg"},
        {"[IntData]\nNawNo=2147483645\n", true, "1", true, nullptr},
        {"[IntData]\nNawNo=2147483644\n", true, "1", false, "img2147483646.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + c.start);
        for (const QString& name : OutFiles())
            QFile::remove(Dir() + "/out/" + name);
        QFile::remove(SettingsFile());
        if (*c.settings) Put(c.settings);
        shell.boxes.clear();
        auto form = OpenWindow();
        SetFolderAndPrefix(*form);
        if (c.automatic) Click(form->CheckBox1);
        TypeInto(form->Edit4, c.start);
        form->WMDropFiles(MakeSources(3));
        Click(form->SpeedButton1);
        if (c.refused) {
            EXPECT_EQ(shell.boxes, std::vector<QString>{Q(batchtexts::kNumbersTooLarge)});
            EXPECT_TRUE(OutFiles().empty());
            EXPECT_EQ(form->GridRows, 4);
            EXPECT_EQ(IniValue(SettingsFile(), "Name", "UpFile"), std::nullopt);
        } else {
            EXPECT_EQ(shell.boxes, std::vector<QString>{kClosing800x600});
            ASSERT_EQ(OutFiles().size(), 3u);
            EXPECT_EQ(OutFiles().back(), c.lastName);
        }
    }
}

// A width or height outside 1..65500 typed into a field still being edited is refused; the
// Create button takes no focus, so nothing clamps the field first.
TEST_F(CreateRunTest, SizesOutsideTheConvertibleRangeAreRefused) {
    struct Case {
        const char* width;
        const char* height;
    };
    const Case cases[] = {{"0", "600"}, {"800", "0"}, {"70000", "600"}, {"-3", "600"}};
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    form->WMDropFiles(MakeSources(1));
    const QString statusBefore = form->Label8->Caption();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + "x" + c.height);
        shell.boxes.clear();
        TypeInto(form->SpinEdit2, c.width);
        TypeInto(form->SpinEdit3, c.height);
        Click(form->SpeedButton1);
        EXPECT_EQ(shell.boxes, std::vector<QString>{Q(batchtexts::kSizeOutOfRange)});
        EXPECT_EQ(form->GridRows, 2);
    }
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_EQ(form->Label8->Caption(), statusBefore);
}

// An emptied width field still being edited reads as 1: files 1 pixel wide, "*600" reported.
TEST_F(CreateRunTest, EmptiedWidthFieldWritesOnePixelWide) {
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    form->WMDropFiles(MakeSources(1));
    EraseField(form->SpinEdit2);
    Click(form->SpeedButton1);
    EXPECT_EQ(shell.boxes, std::vector<QString>{QString::fromUtf8("*600ピクセルで保存しました")});
    const auto size = DecodedSizeOf(Out("img1.jpg"));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 1);
    EXPECT_EQ(size->height, 600);
}

// An emptied prefix: names of folder, number and ".jpg" alone; the stored prefix stays.
TEST_F(CreateRunTest, EmptyPrefixIsNotStored) {
    Put("[Name]\nUpFile=old\n");
    auto form = OpenWindow();
    ASSERT_EQ(form->Edit3->Text(), "old");
    TypeInto(form->Edit5, Dir() + "/out/");
    EraseField(form->Edit3);
    EXPECT_EQ(form->Label10->Caption(), "1");
    form->WMDropFiles(MakeSources(1));
    Click(form->SpeedButton1);
    EXPECT_EQ(OutFiles(), std::vector<QString>{"1.jpg"});
    EXPECT_EQ(IniValue(SettingsFile(), "Name", "UpFile"), "old");
}

// The listed photos in the output folder under the run's own names, listed 1, 3, 2: img1.jpg is
// converted into its own name; img3.jpg's and img2.jpg's outputs would each replace the other
// photo, so both get the save-failure box and stay as they were.
TEST_F(CreateRunTest, ARunOverItsOwnOutputsLosesNoPhoto) {
    auto form = OpenWindow();
    SetFolderAndPrefix(*form);
    std::vector<std::string> listed;
    std::vector<std::vector<uint8_t>> before;
    for (const char* name : {"img1.jpg", "img3.jpg", "img2.jpg"}) {
        listed.push_back(Out(name));
        MakeJpeg(listed.back(), 40, 30);
        before.push_back(ReadBytes(listed.back()));
    }
    form->WMDropFiles(listed);
    Click(form->SpeedButton1);

    const QString suffix = QString::fromUtf8("の保存に失敗しました。");
    const std::vector<QString> expected = {QString::fromStdString(Out("img2.jpg")) + suffix,
                                           QString::fromStdString(Out("img3.jpg")) + suffix, kClosing800x600};
    EXPECT_EQ(shell.boxes, expected);
    EXPECT_NE(ReadBytes(listed[0]), before[0]);
    const auto size = DecodedSizeOf(listed[0]);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 800);
    EXPECT_EQ(ReadBytes(listed[1]), before[1]);
    EXPECT_EQ(ReadBytes(listed[2]), before[2]);
    EXPECT_EQ(OutFiles(), (std::vector<QString>{"img1.jpg", "img2.jpg", "img3.jpg"}));
}

}  // namespace
