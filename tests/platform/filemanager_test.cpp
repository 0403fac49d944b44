// The registered file manager's Exec line becomes the command that is started.
#include <gtest/gtest.h>

#include "platform/filemanager.h"

namespace {

TEST(ExecLineCommand, KeepsProgramAndFixedArgumentsDropsFieldCodes) {
    const struct {
        const char* exec;
        QStringList command;
    } cases[] = {
        {"nautilus --new-window %U", {"nautilus", "--new-window"}},
        {"env GTK_THEME=Adwaita nautilus %U", {"env", "GTK_THEME=Adwaita", "nautilus"}},
        {"\"/opt/My Files/fm\" %f", {"/opt/My Files/fm"}},
        {"fm \"a \\\"b\\\" c\"", {"fm", "a \"b\" c"}},
        {"fm --percent=100%% %F", {"fm", "--percent=100%"}},
        {"  dolphin   ", {"dolphin"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExecLineCommand(QString::fromUtf8(c.exec)), c.command) << c.exec;
}

}  // namespace
