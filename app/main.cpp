// The entry point: the application object and the one window. The command line is not read,
// except that a lone --version is answered as every Unix program does; only the program's own
// name is passed on, so no Qt option on it takes effect either.

#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <cstring>

#include "app/form1.h"
#include "app/settingslocation.h"
#include "convert/photobatch.h"
#include "platform/application.h"
#include "platform/display.h"
#include "process/heapreuse.h"
#include "process/interruptguard.h"

#include "app/resources/kavrino.xpm"

int main(int argc, char** argv) {
    // Before the display check, so that it answers on a machine without one too.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kavrino %s\n", KAVRINO_VERSION);
        return 0;
    }
    if (const std::string reason = MissingDisplayReason(); !reason.empty()) {
        std::fprintf(stderr,
                     "kavrino: %s.\n"
                     "Kavrino is a window program. To convert photos without a display, use\n"
                     "kavrino-batch (see: kavrino-batch --help).\n",
                     reason.c_str());
        return 1;
    }
    // Before Qt starts its threads, which would otherwise take heaps of their own: each run then
    // keeps its photos' memory in the one heap while it lasts (app/form1_batch.cpp). Sharing it
    // holds no memory, so the idle window stays small.
    ShareOneHeap();
    // Before any other thread too, so that every thread inherits the blocked signals: a session
    // that ends (SIGHUP, SIGTERM) or a Ctrl+C in the terminal removes the temporary output of a
    // run and ends with 128 + the signal.
    const InterruptGuard interrupts;
    int ownArgc = argc > 0 ? 1 : 0;
    char* ownArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    TApplication application(ownArgc, ownArgv);
    application.setWindowIcon(QIcon(QPixmap(kavrino_icon_xpm)));
    // The settings file is chosen once, here, for the life of the process: reads and writes
    // always meet in the same file.
    TForm1 form(
        {SettingsLocationOfProcess(QCoreApplication::applicationFilePath()), PhotoBatch::AvailableProcessors()});
    form.show();
    return application.exec();
}
