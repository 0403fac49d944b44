/*
 * Checks which error text an exception from a handler leads to, and how an executable's path
 * becomes a title. The guarded handler tests create a RecordingShell first, run a callable through
 * RunHandlerGuarded, then read the shell's lists. ErrorBoxText and ApplicationTitleFor are called
 * directly, with no shell.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "platform/application.h"
#include "tests/support/recordingshell.h"

namespace {

// The box text gets a "." only when the message's last character sorts after ".".
TEST(DefaultErrorHandler, ThrowingHandlerShowsTextWithDotRule) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"/opt/k.ini に書き込めません", "/opt/k.ini に書き込めません."},
        {"JPEG エラー #42", "JPEG エラー #42."},  // '2' sorts after '.'
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"ends with a dot.", "ends with a dot."},
        {"終わり。", "終わり。."},
        {"ends with a comma,", "ends with a comma,"},  // ',' is 0x2C
        {"ends with a dash-", "ends with a dash-"},    // '-' is 0x2D
        {"slash/", "slash/."},                         // '/' is 0x2F
        {"paren)", "paren)"},
        {"", ""},
    };
    RecordingShell shell;
    QPushButton button;
    // Captured by reference, so the one connected handler throws whatever text the loop stored
    // last.
    const char* message = nullptr;
    QObject::connect(&button, &QPushButton::clicked,
                     [&message] { RunHandlerGuarded([&message] { throw std::runtime_error(message); }); });
    bool after = false;
    // Qt calls slots in connection order, so this one runs only if the throwing slot before it
    // returned normally.
    QObject::connect(&button, &QPushButton::clicked, [&after] { after = true; });
    button.show();
    for (const auto& c : cases) {
        message = c.message;
        after = false;
        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_FALSE(shell.errors.empty());
        EXPECT_EQ(shell.errors.back().toStdString(), c.shown);
        EXPECT_TRUE(after) << "the event loop must go on after the box";
    }
    // One box for each case: looking at back() alone would miss a box shown twice.
    EXPECT_EQ(shell.errors.size(), std::size(cases));
    EXPECT_TRUE(shell.messages.empty());
}

// The rule on its own for characters that a handler's message rarely ends with.
TEST(DefaultErrorHandler, DotRuleForNonAscii) {
    EXPECT_EQ(ErrorBoxText(QStringLiteral("é")), QStringLiteral("é."));
    // In UTF-16 this text ends in the low surrogate 0xDE00, which is above 0x2E, so the dot is
    // added.
    EXPECT_EQ(ErrorBoxText(QStringLiteral("x\U0001F600")), QStringLiteral("x\U0001F600."));
    EXPECT_EQ(ErrorBoxText(QStringLiteral("a ")), QStringLiteral("a "));
}

// A handler that returns normally shows nothing.
TEST(DefaultErrorHandler, NoBoxWithoutError) {
    RecordingShell shell;
    int runs = 0;
    RunHandlerGuarded([&runs] { ++runs; });
    // A guard that skipped the callable would leave errors empty too; the count rules that out.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shell.errors.empty());
}

// The title is the file name up to its first dot, with the first letter kept and the rest in lower
// case: "/opt/app.d/PhotoTool" gives "Phototool", as dots in folders don't count.
TEST(ApplicationTitle, FromExecutableName) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/kavrino", "kavrino"},   {"/opt/app/Kavrino", "Kavrino"}, {"/opt/app/KAVRINO", "Kavrino"},
        {"/opt/app/conv.EXE", "conv"},     {"/opt/app/My.Tool.bin", "My"},  {"/opt/app.d/PhotoTool", "Phototool"},
        {"/opt/app/写真Tool", "写真tool"}, {"/opt/app/.hidden", ""},        {"relative/ABC.x", "Abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplicationTitleFor(QString::fromUtf8(c.path)).toStdString(), c.title) << c.path;
    }
}

}  // namespace
