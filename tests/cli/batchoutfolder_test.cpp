// kavrino-batch writes into the --out folder it started with: a folder renamed away during the
// run and replaced by a symbolic link to the photos' own folder still receives every later
// output, and no photo is written over through the link.
//
// The run is held after its first output without a clock: its standard output is a pipe that
// the test fills before it starts, so the line it prints for the first output waits in write()
// until the test reads, and the test swaps the folder as soon as that output is there. (A
// --files-from list fed piece by piece cannot hold it: the whole list is read before the first
// photo.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 3;

std::string Name(int k) { return "img" + std::to_string(k) + ".jpg"; }

// Writes into the pipe until it takes no more; returns how many bytes it took.
std::size_t FillPipe(int writeEnd) {
    ::fcntl(writeEnd, F_SETPIPE_SZ, 4096);  // the smallest, so little is written; it may be refused
    const int flags = ::fcntl(writeEnd, F_GETFL);
    ::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
    std::size_t filled = 0;
    const std::string block(512, '#');
    for (;;) {
        const ssize_t n = ::write(writeEnd, block.data(), block.size());
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // A write of fewer bytes may still fit; a single one fits while any room is left.
            if (::write(writeEnd, "#", 1) == 1) {
                ++filled;
                continue;
            }
            break;
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    ::fcntl(writeEnd, F_SETFL, flags);
    return filled;
}

}  // namespace

// photos/img1.jpg … img3.jpg into out/ with --prefix img, so that an output sent through a link
// to the photos' folder would replace a photo. Once out/img1.jpg is there, out becomes moved and
// a link to photos takes its name.
TEST(KavrinoBatchOutFolder, OutputsStayInTheFolderTheRunStartedIn) {
    TempDir scratch;
    for (const char* folder : {"photos", "out", "alone"})
        fs::create_directories(scratch.Path(folder));
    std::string files;
    std::vector<std::string> argv = {
        KAVRINO_BATCH_EXE, "--out", scratch.Path("out"), "--prefix", "img", "--size", "24x16", "--jobs", "1"};
    for (int k = 1; k <= kPhotos; ++k) {
        const std::string photo = Cjpeg(scratch, "photos/" + Name(k), TestPicture(40 + 8 * k, 30, k), "-quality 90");
        files += " " + ShellQuote(photo);
        argv.push_back(photo);
    }
    // What the same run writes where nothing moves.
    ASSERT_EQ(
        RunBatch(scratch, "--out " + ShellQuote(scratch.Path("alone")) + " --prefix img --size 24x16" + files).exit, 0);
    const auto photosBefore = FolderSnapshot(scratch.Path("photos"));

    // Neither end survives into the program but its standard output: should the test stop early,
    // the program's next line finds no reader and ends it, instead of waiting for ever.
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::size_t filled = FillPipe(pipeEnds[1]);
    ASSERT_GT(filled, 0u);
    // The child opens the program's standard output anew on the pipe, through the descriptor it
    // inherits until the program starts.
    const pid_t pid = StartProgram(argv, {}, "/proc/self/fd/" + std::to_string(pipeEnds[1]), scratch.Path("err.txt"));
    ::close(pipeEnds[1]);

    // Waits for an output under its own name (not a temporary one) without a clock: the program
    // either writes one or ends.
    const auto anOutput = [&] {
        for (const std::string& name : Listing(scratch.Path("out")))
            if (name.rfind("img", 0) == 0) return true;
        return false;
    };
    bool ended = false;
    while (!anOutput()) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        ::usleep(1000);
    }
    if (!ended) {
        ASSERT_EQ(std::rename(scratch.Path("out").c_str(), scratch.Path("moved").c_str()), 0);
        ASSERT_EQ(::symlink(scratch.Path("photos").c_str(), scratch.Path("out").c_str()), 0);
    }
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    ASSERT_FALSE(ended) << "kavrino-batch ended before writing its first output: " << ReadText(scratch.Path("err.txt"));
    const ChildEnd end = WaitForChild(pid);

    EXPECT_TRUE(end.exited && end.code == 0) << end.Describe() << "\n" << ReadText(scratch.Path("err.txt"));
    ASSERT_GE(out.size(), filled);
    std::string expectedOut;
    for (int k = 1; k <= kPhotos; ++k)
        expectedOut += scratch.Path("out/" + Name(k)) + "\n";
    EXPECT_EQ(out.substr(filled), expectedOut);
    EXPECT_EQ(SnapshotChanges(photosBefore, FolderSnapshot(scratch.Path("photos"))), std::vector<std::string>{})
        << "photos written over";
    std::vector<std::string> names;
    for (int k = 1; k <= kPhotos; ++k)
        names.push_back(Name(k));
    EXPECT_EQ(Listing(scratch.Path("moved")), names);
    for (int k = 1; k <= kPhotos; ++k)
        EXPECT_TRUE(ReadText(scratch.Path("moved/" + Name(k))) == ReadText(scratch.Path("alone/" + Name(k))))
            << Name(k) << " is not its photo's output";
}
