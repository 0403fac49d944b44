// Drops on the real window: what WMDropFiles lists, the size refresh after it, the preview,
// and the failures that reach the default error handler or the refresh's message.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "app/form1.h"
#include "formfixture.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/testfiles.h"

namespace {

const QString kLoadFailed = QStringLiteral("の読み込みに失敗しました。");

class FormDropTest : public FormFixture {
protected:
    QString Display(const std::string& path) const { return QFile::decodeName(QByteArray::fromStdString(path)); }

    // Row r as {No, width, height, path}.
    std::vector<QString> RowTexts(int r) const {
        return {grid->Cell(0, r), grid->Cell(1, r), grid->Cell(2, r), grid->Cell(3, r)};
    }
};

TEST_F(FormDropTest, MixedDropListsTheJpegNamesInOrderWithSizesAndShowsTheLast) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    const std::string b = MakeJpeg(Dir(), "B.JPG", 30, 40);
    const std::string c = MakeJpeg(Dir(), "c.Jpg", 20, 10);
    const std::string jpeg = MakeJpeg(Dir(), "d.jpeg", 8, 8);
    const std::string png = MakeFile(Dir(), "e.png", "not looked at");
    EXPECT_EQ(grid->FixedRows(), 0);

    EXPECT_TRUE(DropFiles(form.get(), {a, jpeg, b, png, c}));

    EXPECT_EQ(form->GridRows, 4);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(RowTexts(0), (std::vector<QString>{"No", "横", "縦", "選択されたファイル"}));
    EXPECT_EQ(RowTexts(1), (std::vector<QString>{"1", "40", "30", Display(a)}));
    EXPECT_EQ(RowTexts(2), (std::vector<QString>{"2", "30", "40", Display(b)}));
    EXPECT_EQ(RowTexts(3), (std::vector<QString>{"3", "20", "10", Display(c)}));
    EXPECT_EQ(grid->CellBytes(3, 3), c);
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(PreviewSize(), QSize(20, 10));
    // 20 × 10 fills the preview's width at half that height, from its top-left corner.
    const QRect area = form->Image1->contentsRect();
    EXPECT_EQ(form->Image1->DrawnRect(), QRect(area.topLeft(), QSize(area.width(), area.width() / 2)));
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(FormDropTest, FilesDroppedOnAnyControlAreListed) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 12, 9);
    QWidget* targets[] = {form->Edit3,  form->Edit4, form->Edit5,      form->Label8,    form->Label10,    form->Image1,
                          form->Panel2, grid,        grid->viewport(), form->SpinEdit2, form->RadioGroup1};
    int rows = 1;
    for (QWidget* target : targets) {
        EXPECT_TRUE(DropFiles(target, {a})) << target->metaObject()->className();
        ++rows;
        EXPECT_EQ(form->GridRows, rows) << target->metaObject()->className();
        EXPECT_EQ(grid->Cell(0, rows - 1), QString::number(rows - 1));
        EXPECT_EQ(grid->Cell(1, rows - 1), "12");
    }
    // No edit field got the file's name pasted.
    EXPECT_EQ(form->Edit3->Text(), QString());
    EXPECT_EQ(form->Edit4->Text(), QString("1"));
    EXPECT_EQ(form->Edit5->Text(), QString());
    EXPECT_EQ(form->SpinEdit2->Value(), 800);
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(FormDropTest, DropWithNothingAcceptedStillRefreshesTheSizes) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    DropFiles(form.get(), {a});
    ASSERT_EQ(grid->Cell(1, 1), "40");
    ASSERT_EQ(PreviewSize(), QSize(40, 30));
    // The listed file changes on disk; the preview keeps what it showed.
    MakeJpeg(Dir(), "a.jpg", 50, 20);
    const std::string others[] = {MakeFile(Dir(), "a.jpeg", "x"), MakeFile(Dir(), "b.png", "x"),
                                  MakeFile(Dir(), "c.jpg.bak", "x")};
    DropFiles(form->Edit3, {others[0], others[1], others[2]});
    EXPECT_EQ(form->GridRows, 2);
    EXPECT_EQ(RowTexts(1), (std::vector<QString>{"1", "50", "20", Display(a)}));
    EXPECT_EQ(PreviewSize(), QSize(40, 30));
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(FormDropTest, TheSameFileIsListedAsOftenAsDropped) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 16, 16);
    DropFiles(form.get(), {a, a});
    DropFiles(form->Image1, {a});
    EXPECT_EQ(form->GridRows, 4);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(RowTexts(r), (std::vector<QString>{QString::number(r), "16", "16", Display(a)}));
}

TEST_F(FormDropTest, AFolderNamedJpgStopsItsDropAndLaterRefreshes) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    ASSERT_TRUE(QDir(Dir()).mkdir("x.jpg"));
    const std::string x = QFile::encodeName(Dir() + "/x.jpg").toStdString();
    const std::string y = MakeJpeg(Dir(), "y.jpg", 10, 20);

    DropFiles(form.get(), {a, x, y});
    // The folder's row stays; y.jpg is never looked at; no refresh ran.
    EXPECT_EQ(form->GridRows, 3);
    EXPECT_EQ(RowTexts(1), (std::vector<QString>{"1", "", "", Display(a)}));
    EXPECT_EQ(RowTexts(2), (std::vector<QString>{"2", "", "", Display(x)}));
    ASSERT_EQ(shell.errors.size(), 1u);
    EXPECT_TRUE(shell.errors[0].contains(Display(x))) << shell.errors[0].toStdString();
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(PreviewSize(), QSize(40, 30));

    // The next drop's refresh fills row 1, stops at the folder, and leaves the rows after it.
    DropFiles(form->Label8, {y});
    EXPECT_EQ(form->GridRows, 4);
    EXPECT_EQ(RowTexts(1), (std::vector<QString>{"1", "40", "30", Display(a)}));
    EXPECT_EQ(RowTexts(2), (std::vector<QString>{"2", "", "", Display(x)}));
    EXPECT_EQ(RowTexts(3), (std::vector<QString>{"3", "", "", Display(y)}));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], Display(x) + kLoadFailed);
    EXPECT_EQ(shell.owners.back(), form.get());
    EXPECT_EQ(shell.errors.size(), 1u);
    EXPECT_EQ(PreviewSize(), QSize(10, 20));
}

// A named pipe with no writer, a link to /dev/zero and a socket, each named *.jpg: each drop
// lists the file and reports at once that it cannot be opened, without waiting for a writer or
// reading without end; the next drop's refresh stops at the first of them with its message.
TEST_F(FormDropTest, SpecialFilesNamedJpgFailAtOnce) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    const std::string fifo = QFile::encodeName(Dir() + "/p.jpg").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = QFile::encodeName(Dir() + "/z.jpg").toStdString();
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string socketPath = QFile::encodeName(Dir() + "/s.jpg").toStdString();
    const int sock = BindUnixSocket(socketPath);
    ASSERT_GE(sock, 0);

    DropFiles(form.get(), {a});
    ASSERT_EQ(form->GridRows, 2);
    int row = 2;
    for (const std::string& special : {fifo, zero, socketPath}) {
        SCOPED_TRACE(special);
        DropFiles(form.get(), {special});
        EXPECT_EQ(form->GridRows, row + 1);
        EXPECT_EQ(RowTexts(row), (std::vector<QString>{QString::number(row), "", "", Display(special)}));
        ASSERT_EQ(shell.errors.size(), static_cast<std::size_t>(row - 1));
        EXPECT_TRUE(shell.errors.back().contains(Display(special))) << shell.errors.back().toStdString();
        EXPECT_EQ(PreviewSize(), QSize(40, 30));
        ++row;
    }
    EXPECT_TRUE(shell.messages.empty());
    DropFiles(form.get(), {a});
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], Display(fifo) + kLoadFailed);
    EXPECT_EQ(RowTexts(1), (std::vector<QString>{"1", "40", "30", Display(a)}));
    ::close(sock);
}

TEST_F(FormDropTest, DataThatIsNotJpegReachesTheDefaultHandler) {
    const std::string bad = MakeFile(Dir(), "bitmap.jpg", "BM not a jpeg at all");
    DropFiles(form.get(), {bad});
    EXPECT_EQ(form->GridRows, 2);
    ASSERT_EQ(shell.errors.size(), 1u);
    EXPECT_TRUE(shell.errors[0].startsWith("JPEG エラー #")) << shell.errors[0].toStdString();
    EXPECT_FALSE(form->Image1->HasPicture());
}

TEST_F(FormDropTest, AZeroByteFileIsListedAsZeroByZero) {
    const std::string empty = MakeFile(Dir(), "empty.jpg", "");
    DropFiles(form.get(), {empty});
    EXPECT_EQ(RowTexts(1), (std::vector<QString>{"1", "0", "0", Display(empty)}));
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_TRUE(shell.messages.empty());
    // It is held but has nothing to draw; repainting neither fails nor reports.
    EXPECT_TRUE(form->Image1->HasPicture());
    EXPECT_TRUE(form->Image1->Picture().isNull());
    form->Image1->grab();
    form->Image1->grab();
    EXPECT_TRUE(shell.errors.empty());
}

TEST_F(FormDropTest, NamesAreKeptAsTheFileSystemsBytesAndWhole) {
    // Names a shell or a text conversion could bend: blanks, quotes, Japanese, a leading dash,
    // bytes that are not UTF-8, and a path longer than 254 bytes.
    std::vector<std::string> dropped;
    for (const char* name : {"with space.jpg", "quote\"d'.jpg", "写真 一.JPG", "-dash.jpg", "\x8E\xCA\x90\x5E\xFF.jpg"})
        dropped.push_back(MakeJpeg(Dir(), name, 24, 18));
    QString deep = Dir();
    while (QFile::encodeName(deep).size() < 300)
        deep += "/" + QString(60, QChar('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    dropped.push_back(MakeJpeg(deep, "long.jpg", 24, 18));
    ASSERT_GT(dropped.back().size(), 300u);

    DropFiles(form.get(), dropped);
    ASSERT_EQ(form->GridRows, static_cast<int32_t>(dropped.size()) + 1);
    for (size_t i = 0; i < dropped.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        SCOPED_TRACE(dropped[i]);
        EXPECT_EQ(grid->CellBytes(3, row), dropped[i]);
        EXPECT_EQ(grid->Cell(3, row), Display(dropped[i]));
        EXPECT_EQ(grid->Cell(1, row), "24");
        EXPECT_EQ(grid->Cell(2, row), "18");
    }
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_TRUE(shell.messages.empty());
}

// A file:// URL that names another host is no file of this machine, even where the same path
// exists here: beside a local file only the local one is listed, and alone it lists nothing.
TEST_F(FormDropTest, AnotherHostsFileIsNotListed) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    const QByteArray path = QByteArray::fromStdString(a).toPercentEncoding("/");
    const auto mixed = UrlsMime({"file://fileserver" + path, "file://localhost" + path});
    EXPECT_TRUE(Drag(form.get(), *mixed).dropAccepted);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->GridRows, 2);
    EXPECT_EQ(RowTexts(1), (std::vector<QString>{"1", "40", "30", Display(a)}));

    const auto remote = UrlsMime({"file://fileserver" + path});
    Drag(form.get(), *remote);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->GridRows, 2);
    EXPECT_TRUE(shell.errors.empty());
    EXPECT_TRUE(shell.messages.empty());
}

// The batch run empties the list this way; the next file is numbered 1 again and the preview
// keeps the last picture until then.
TEST_F(FormDropTest, AfterTheListIsEmptiedNumberingStartsAgain) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    const std::string b = MakeJpeg(Dir(), "b.jpg", 30, 40);
    DropFiles(form.get(), {a, a});
    for (int r = 1; r < form->GridRows; ++r)
        for (int c = 0; c < 4; ++c)
            grid->SetCell(c, r, QString());
    form->GridRows = 1;
    grid->SetRowCount(1);
    EXPECT_EQ(grid->FixedRows(), 0);
    EXPECT_EQ(PreviewSize(), QSize(40, 30));

    DropFiles(form.get(), {b});
    EXPECT_EQ(form->GridRows, 2);
    EXPECT_EQ(RowTexts(1), (std::vector<QString>{"1", "30", "40", Display(b)}));
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(PreviewSize(), QSize(30, 40));
}

}  // namespace

namespace {

// The order of what failing files show: a load failure during the drop at once, the refresh's
// message at the end of the drop, a failed decode of the shown file only after the drop, once.
TEST_F(FormDropTest, FailingFilesReportInTheirOrder) {
    const std::string a = MakeJpeg(Dir(), "a.jpg", 40, 30);
    ASSERT_TRUE(QDir(Dir()).mkdir("x.jpg"));
    const std::string x = QFile::encodeName(Dir() + "/x.jpg").toStdString();
    const std::string arith = FileIn(Dir(), "arith.jpg");
    Cjpeg(arith, TestPicture(24, 16, 14), "-arithmetic");

    DropFiles(form.get(), {a, x});
    DropFiles(form.get(), {arith});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.errors.size() >= 2; }, 10000));
    QTest::qWait(20);
    EXPECT_EQ(shell.boxes, (std::vector<QString>{"E:ファイル \"" + Display(x) + "\" は開けません。Is a directory.",
                                                 Display(x) + kLoadFailed, "E:JPEG エラー #1."}));
    // The arithmetic-coded file was listed; the refresh stopped before its row.
    EXPECT_EQ(RowTexts(3), (std::vector<QString>{"3", "", "", Display(arith)}));
    EXPECT_TRUE(form->Image1->Picture().isNull());
}

}  // namespace
