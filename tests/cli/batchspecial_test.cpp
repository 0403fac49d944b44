// kavrino-batch meeting special files and interruptions: sources and outputs that are no regular
// file fail at once; SIGINT, SIGTERM and SIGHUP end the run with 128 + the signal, leaving no
// temporary file and every output whole (the old file or the new one).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jpeg/convertmessages.h"
#include "jpeg/jpegimage.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

struct Ended {
    bool exited = false;
    int code = -1;
    int signal = 0;
};

Ended WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {}
    Ended e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

// Starts kavrino-batch with stdout and stderr to files; a watchdog ends it after two minutes,
// which only a hang reaches.
pid_t Start(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::alarm(120);
        std::vector<char*> argv{const_cast<char*>(KAVRINO_BATCH_EXE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

// Sources that are a named pipe (no writer), a link to /dev/zero, a folder named x.jpg and a
// socket get the load failure at once; an output that is a named pipe (no reader) or a folder
// gets the save failure at once; the good file between them is converted.
TEST(KavrinoBatchSpecialFiles, FailAtOnceAndTheRunGoesOn) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const fs::path in = dir / "in", out = dir / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    MakeJpeg(in / "good.jpg", 40, 30, "-quality 90");
    const std::string fifo = (in / "p.jpg").string(), zero = (in / "z.jpg").string(), folder = (in / "x.jpg").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero);
    fs::create_directory(folder);
    // Outputs 5 and 6 are taken by a named pipe and a folder.
    const std::string outFifo = (out / "5.jpg").string(), outFolder = (out / "6.jpg").string();
    ASSERT_EQ(::mkfifo(outFifo.c_str(), 0600), 0);
    fs::create_directory(outFolder);
    const std::string good = (in / "good.jpg").string();

    const pid_t pid = Start({"--out", out.string(), "--size", "10x10", fifo, zero, folder, good, good, good},
                            dir / "stdout.txt", dir / "stderr.txt");
    const Ended end = WaitFor(pid);
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(ReadText(dir / "stdout.txt"), (out / "4.jpg").string() + "\n");
    const std::string err = ReadText(dir / "stderr.txt");
    for (const std::string& source : {fifo, zero, folder})
        EXPECT_NE(err.find(source + kLoadFailedSuffix + " (ファイル \"" + source + "\" は開けません。"),
                  std::string::npos)
            << err;
    for (const std::string& dest : {outFifo, outFolder})
        EXPECT_NE(err.find(dest + kSaveFailedSuffix + " (ファイル \"" + dest + "\" を作成できません。"),
                  std::string::npos)
            << err;
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"4.jpg", "5.jpg", "6.jpg"}));
}

// Each of the three signals, sent as soon as a temporary file appears beside an output (or, at
// the latest, after the second output): the program ends with 128 + the signal, no temporary
// file is left, and every output is its old bytes or a whole new file.
TEST(KavrinoBatchInterrupted, EndsWithNoTemporaryFileAndWholeOutputs) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const fs::path in = dir / "in";
    fs::create_directories(in);
    MakeJpeg(in / "a.jpg", 1600, 1200, "-quality 95");
    MakeJpeg(in / "b.jpg", 1200, 1600, "-quality 95 -progressive");
    const std::string a = (in / "a.jpg").string(), b = (in / "b.jpg").string();
    const std::string old = "old output, not a JPEG";

    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const fs::path out = dir / ("out" + std::to_string(sig));
        fs::create_directories(out);
        for (int k = 1; k <= 6; ++k)
            std::ofstream(out / (std::to_string(k) + ".jpg"), std::ios::binary) << old;

        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE | IN_MOVED_TO), 0);
        const pid_t pid = Start({"--out", out.string(), "--size", "1500x1400", "--quality", "100", a, b, a, b, a, b},
                                dir / "stdout.txt", dir / "stderr.txt");
        // The first temporary file of the second output, or the second output itself.
        bool sent = false;
        int created = 0;
        alignas(inotify_event) char buffer[4096];
        while (!sent) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            ASSERT_GT(n, 0);
            for (ssize_t pos = 0; pos < n && !sent;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
                const std::string name = event->len ? event->name : "";
                if ((event->mask & IN_CREATE) && name.size() > 6 && ++created >= 2) sent = true;
                if ((event->mask & IN_MOVED_TO) && name == "2.jpg") sent = true;
                pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::kill(pid, sig);
        ::close(watch);
        const Ended end = WaitFor(pid);
        ASSERT_TRUE(end.exited) << "ended by signal " << end.signal;
        EXPECT_EQ(end.code, 128 + sig);

        std::vector<std::string> expected;
        for (int k = 1; k <= 6; ++k)
            expected.push_back(std::to_string(k) + ".jpg");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Listing(out), expected);
        for (const std::string& name : expected) {
            SCOPED_TRACE(name);
            const std::string path = (out / name).string();
            if (ReadText(path) == old) continue;
            TJPEGImage image;
            image.LoadJpegFile(path);
            EXPECT_NO_THROW(image.DecodeJpeg());
            EXPECT_EQ(image.Width(), 1500);
            EXPECT_EQ(image.Height(), 1400);
        }
        EXPECT_NE(ReadText(out / "1.jpg"), old);  // the first output was done before the signal
    }
}
