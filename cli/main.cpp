// kavrino-batch: converts JPEG files to one exact size from the command line.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/batchargs.h"
#include "cli/batchrun.h"
#include "cli/filelist.h"
#include "cli/localized.h"
#include "cli/progressline.h"
#include "cli/terminalname.h"
#include "convert/photobatch.h"
#include "process/heapreuse.h"
#include "process/interruptguard.h"

namespace {

bool SameTerminal(int a, int b) {
    struct stat sa, sb;
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

ProgressLine::Setup ProgressSetup(ProgressMode mode) {
    ProgressLine::Setup setup;
    setup.outIsTerminal = isatty(STDOUT_FILENO);
    setup.shown = mode == ProgressMode::On || (mode == ProgressMode::Auto && isatty(STDERR_FILENO));
    if (!setup.shown) return setup;
    setup.outOnSameTerminal = SameTerminal(STDOUT_FILENO, STDERR_FILENO);
    setup.columns = [] {
        winsize size{};
        return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? std::size_t{size.ws_col} : std::size_t{0};
    };
    return setup;
}

// As coreutils do: output that could not be written fails the run, even when every photo was.
int OutputWriteError(int error) {
    std::cerr << "kavrino-batch: " << localized::Format(_("write error on standard output: %s"), {std::strerror(error)})
              << '\n';
    return 1;
}

int UsageError(const std::string& error) {
    std::cerr << "kavrino-batch: " << TerminalName::Escaped(error) << '\n' << _("(see kavrino-batch --help)") << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    localized::SetUp();
    const std::vector<std::string> args(argv + 1, argv + argc);
    BatchArgsResult parsed = ParseBatchArgs(args);
    if (!parsed.ok) return UsageError(parsed.error);
    BatchOptions& options = parsed.options;
    if (options.help || options.version) {
        // The one version, project(VERSION) in the top CMakeLists.txt; the window program prints the same.
        std::cout << (options.help ? BatchUsage() : std::string("kavrino-batch " KAVRINO_VERSION "\n")) << std::flush;
        return std::cout ? 0 : OutputWriteError(errno);
    }
    // --out is opened once, following a link the user gave; every output is written relative to
    // it, so the run writes where it started whatever becomes of the path meanwhile.
    const std::shared_ptr<const OpenFolder> outFolder = OpenFolder::Open(options.outDir);
    if (const std::string error = BatchOutFolderError(options, *outFolder); !error.empty()) return UsageError(error);
    if (!options.filesFrom.empty()) {
        // The whole list is read before the first photo, for its count and for the check of its numbers.
        if (const std::string error = ReadFileList(options.filesFrom, options.nullSeparated, options.files);
            !error.empty())
            return UsageError(error);
        if (const std::string error = BatchFilesError(options); !error.empty()) return UsageError(error);
    }
    // The run starts here. The heap policy comes before any other thread (the guard's, the
    // workers'), so that every thread shares the one heap; each photo then reuses the memory of
    // the photos before it.
    KeepFreedMemoryForReuse(PhotoBatch::DefaultMemoryBudget());
    // Each photo in flight keeps its source open from its header to its decode, and --jobs may
    // put thousands in flight: the soft limit of open files rises to the hard one, as far as
    // the system lets this process go.
    if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &files);
    }
    const ProgressLine::Setup setup = ProgressSetup(options.progress);
    // A reader of standard output that goes away (| head -1) ends the run as SIGPIPE ends any
    // Unix tool, but only between photos: the signal itself could end the program while an
    // output is half-way to its name. So it is ignored during the run, the failed write (EPIPE)
    // stops the run after that photo, and the program then ends by the signal, status 141 to a
    // shell. A caller that had it ignored already gets the write error's line and status 1, as
    // coreutils give.
    const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
    ProgressLine progress(std::cout, std::cerr, options.files.size(), setup);
    // A signal that ends the run leaves the shell's prompt on a line of its own, not after the
    // progress line. Made before any other thread, so that every thread inherits the blocked
    // signals; the progress line starts none.
    const InterruptGuard interrupts([&progress] { progress.Abandon(); });
    int status = 0;
    try {
        status = RunBatch(options, outFolder, progress);
    } catch (const StandardOutputClosed&) {
        if (pipeSignalIgnored) return OutputWriteError(EPIPE);
        progress.Abandon();  // as a signal's farewell does
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        return 128 + SIGPIPE;  // only where the signal could not end the program
    }
    progress.Finish();
    if (const int error = progress.OutError()) return OutputWriteError(error);
    return status;
}
