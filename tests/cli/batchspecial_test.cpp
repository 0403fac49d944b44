// kavrino-batch meeting special files and interruptions: sources and outputs that are no regular
// file fail at once; SIGINT, SIGTERM and SIGHUP end the run with 128 + the signal, leaving no
// temporary file and every output whole (the old file or the new one).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "jpeg/convertmessages.h"
#include "tests/support/interruptedrun.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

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

    const ChildEnd end =
        RunProgram({KAVRINO_BATCH_EXE, "--out", out.string(), "--size", "10x10", fifo, zero, folder, good, good, good},
                   {}, dir / "stdout.txt", dir / "stderr.txt");
    ASSERT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(ReadText(dir / "stdout.txt"), (out / "4.jpg").string() + "\n");
    const std::string err = ReadText(dir / "stderr.txt");
    // A folder is what the system says it is; a pipe or a device is said to be no regular file.
    const struct {
        std::string path;
        const char* failed;
        const char* why;
    } lines[] = {
        {fifo, "cannot read", kNotRegularFile},        {zero, "cannot read", kNotRegularFile},
        {folder, "cannot read", "Is a directory"},     {outFifo, "cannot write", kNotRegularFile},
        {outFolder, "cannot write", "Is a directory"},
    };
    for (const auto& line : lines)
        EXPECT_NE(err.find(line.path + ": " + line.failed + ": " + line.why + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Invalid argument"), std::string::npos) << err;
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"4.jpg", "5.jpg", "6.jpg"}));
}

// Each of the three signals, sent as soon as a temporary file appears beside an output for the
// second time (or, at the latest, after the second output): the program ends with 128 + the
// signal, no temporary file is left, and every output is its old bytes or a whole new file.
// The progress line, drawn on standard error, is finished with a line end before the exit.
TEST(KavrinoBatchInterrupted, EndsWithNoTemporaryFileAndWholeOutputs) {
    TempDir scratch;
    const InterruptedRunPhotos photos(scratch.Dir());
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const std::string out = photos.OutputFolder(sig);
        std::vector<std::string> argv = {KAVRINO_BATCH_EXE, "--out",         out,         "--size", photos.kSize,
                                         "--quality",       photos.kQuality, "--progress"};
        argv.insert(argv.end(), photos.sources.begin(), photos.sources.end());
        const ChildEnd end =
            InterruptWhileWriting(argv, {}, out, "2.jpg", sig, scratch.Path("stdout.txt"), scratch.Path("stderr.txt"));
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, 128 + sig);
        EXPECT_EQ(photos.WhatIsWrong(out), "");
        const std::string err = ReadText(scratch.Path("stderr.txt"));
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), '\n') << err;
    }
}
