// The window interrupted during a Create run, as when the desktop session ends or Ctrl+C reaches
// it in a terminal: the real program, driven from inside its process by the installed-run test's
// driver (tests/app/installed/windowdriver.cpp), gets SIGINT, SIGTERM or SIGHUP while it writes,
// ends with 128 + the signal, leaves no temporary file, and every output is its old bytes or a
// whole new file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/interruptedrun.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// The preload list: under AddressSanitizer its runtime, which this test was built with as well,
// has to come before the driver.
std::string Preload() {
    std::string preload = KAVRINO_WINDOW_DRIVER;
    if (!UnderAddressSanitizer()) return preload;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find('/');
        if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos)
            return line.substr(at) + " " + preload;
    }
    return preload;
}

}  // namespace

TEST(WindowInterrupted, EndsWithNoTemporaryFileAndWholeOutputs) {
    TempDir scratch;
    const InterruptedRunPhotos photos(scratch.Dir());
    // A copy of the program, so that its settings file is written beside the copy.
    const std::string bin = scratch.Path("bin"), program = bin + "/kavrino";
    fs::create_directory(bin);
    fs::copy_file(KAVRINO_EXE, program);
    std::string sources;
    for (const std::string& source : photos.sources)
        sources += (sources.empty() ? "" : ":") + source;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const std::string out = photos.OutputFolder(sig);
        // No prefix and automatic numbering from a fresh settings file: outputs 1.jpg to 6.jpg.
        std::remove((bin + "/kavrino.ini").c_str());
        const std::vector<std::string> environment = {
            "QT_QPA_PLATFORM=offscreen",
            "HOME=" + scratch.Dir(),
            "LD_PRELOAD=" + Preload(),
            "KAVRINO_DRIVE_SOURCES=" + sources,
            "KAVRINO_DRIVE_FOLDER=" + out + "/",
            std::string("KAVRINO_DRIVE_SIZE=") + photos.kSize,
            std::string("KAVRINO_DRIVE_QUALITY=") + photos.kQuality,
            "KAVRINO_DRIVE_REPORT=" + scratch.Path("report.txt"),
        };
        const ChildEnd end = InterruptWhileWriting({program}, environment, out, "2.jpg", sig,
                                                   scratch.Path("stdout.txt"), scratch.Path("stderr.txt"));
        ASSERT_TRUE(end.exited) << end.Describe() << "\n" << ReadText(scratch.Path("stderr.txt"));
        EXPECT_EQ(end.code, 128 + sig) << ReadText(scratch.Path("report.txt"));
        EXPECT_EQ(photos.WhatIsWrong(out), "");
    }
}
