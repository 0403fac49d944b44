// The drop router on a plain window: every control routes file drops to one callback,
// other drags stay the controls' own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "sources/droprouter.h"
#include "tests/support/dragdrop.h"

namespace {

using Paths = std::vector<std::string>;

class DropRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        edit = new QLineEdit(window.get());
        label = new QLabel("label", window.get());
        grid = new QTableWidget(3, 2, window.get());
        grid->setDragDropMode(QAbstractItemView::DragDrop);
        layout->addWidget(edit);
        layout->addWidget(label);
        layout->addWidget(grid);
        router = new TDropRouter(window.get(), [this](const Paths& paths) { drops.push_back(paths); });
        window->show();
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* edit = nullptr;
    QLabel* label = nullptr;
    QTableWidget* grid = nullptr;
    TDropRouter* router = nullptr;
    std::vector<Paths> drops;
};

TEST_F(DropRouterTest, FilesDroppedOnAnyControlReachTheCallbackInOrder) {
    EXPECT_TRUE(window->acceptDrops());
    // Controls created after the router, nested too, are covered as well.
    auto* later = new QWidget(window.get());
    auto* nested = new QLineEdit(later);
    QWidget* targets[] = {window.get(), edit, label, grid, grid->viewport(), later, nested};
    for (QWidget* target : targets) {
        drops.clear();
        auto mime = UrlsMime({"file:///tmp/c.jpg", "https://example.com/w.jpg", "file:///tmp/a%FF.jpg"});
        const DragResult r = Drag(target, *mime);
        EXPECT_TRUE(r.enterAccepted) << target->metaObject()->className();
        EXPECT_TRUE(r.moveAccepted);
        EXPECT_TRUE(r.dropAccepted);
        // Never a move: the dragging program would delete the files.
        EXPECT_EQ(r.dropAction, Qt::CopyAction);
        QCoreApplication::processEvents();
        ASSERT_EQ(drops.size(), 1u) << target->metaObject()->className();
        EXPECT_EQ(drops[0], (Paths{"/tmp/c.jpg", "/tmp/a\xFF.jpg"}));
    }
    // No field got a file name pasted, and the grid kept its cells.
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(nested->text(), QString());
    EXPECT_EQ(grid->rowCount(), 3);
}

TEST_F(DropRouterTest, DropsArriveOnePerCallInDropOrderAfterTheDropEnds) {
    auto first = UrlsMime({"file:///tmp/1.jpg"});
    auto second = UrlsMime({"file:///tmp/2.jpg", "file:///tmp/3.jpg"});
    Drag(edit, *first);
    Drag(label, *second);
    // The drop itself returns at once; the callback runs from the event loop.
    EXPECT_TRUE(drops.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0], (Paths{"/tmp/1.jpg"}));
    EXPECT_EQ(drops[1], (Paths{"/tmp/2.jpg", "/tmp/3.jpg"}));
}

TEST_F(DropRouterTest, OnlyLinkOfferedIsTakenAsLinkAndOnlyMoveIsRefused) {
    auto mime = UrlsMime({"file:///tmp/a.jpg"});
    const DragResult link = Drag(label, *mime, Qt::LinkAction);
    EXPECT_TRUE(link.dropAccepted);
    EXPECT_EQ(link.dropAction, Qt::LinkAction);
    const DragResult move = Drag(label, *mime, Qt::MoveAction);
    EXPECT_FALSE(move.enterAccepted);
    EXPECT_FALSE(move.dropAccepted);
    QCoreApplication::processEvents();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(DropRouterTest, DragsWithoutLocalFilesStayTheControls) {
    QMimeData text;
    text.setText("typed");
    Drag(edit, text, Qt::CopyAction);
    QMimeData web;
    web.setUrls({QUrl("https://example.com/a.jpg")});
    web.setText("https://example.com/a.jpg");
    Drag(label, web);
    QCoreApplication::processEvents();
    EXPECT_TRUE(drops.empty());
    // The edit field's own drop handling ran: the text was inserted.
    EXPECT_EQ(edit->text(), QString("typed"));
}

TEST_F(DropRouterTest, OtherWindowsAreNotCovered) {
    QLineEdit other;
    other.show();
    auto mime = UrlsMime({"file:///tmp/a.jpg"});
    Drag(&other, *mime);
    QCoreApplication::processEvents();
    EXPECT_TRUE(drops.empty());
}

// A handler that opens a message box runs a nested event loop; a drop taken meanwhile waits
// until the first drop has been handled completely.
TEST(DropRouterNesting, EachDropIsHandledCompletelyBeforeTheNext) {
    QWidget window;
    auto* label = new QLabel("x", &window);
    std::vector<std::string> log;
    auto second = UrlsMime({"file:///tmp/2.jpg"});
    new TDropRouter(&window, [&](const Paths& paths) {
        log.push_back("begin " + paths[0]);
        if (paths[0] == "/tmp/1.jpg") {
            Drag(label, *second);
            QCoreApplication::processEvents();  // as a modal box would
        }
        log.push_back("end " + paths[0]);
    });
    auto first = UrlsMime({"file:///tmp/1.jpg"});
    Drag(label, *first);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(log,
              (std::vector<std::string>{"begin /tmp/1.jpg", "end /tmp/1.jpg", "begin /tmp/2.jpg", "end /tmp/2.jpg"}));
}

}  // namespace
