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
#include "tests/support/jpegoracle.h"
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
    const fs::path dir = scratch.Dir();
    const fs::path in = dir / "in", home = dir / "home", bin = dir / "bin";
    for (const fs::path& folder : {in, home, bin})
        fs::create_directories(folder);
    // A copy of the program, so that its settings file is written beside the copy.
    const fs::path program = bin / "kavrino";
    fs::copy_file(KAVRINO_EXE, program);
    MakeJpeg(in / "a.jpg", 1600, 1200, "-quality 95");
    MakeJpeg(in / "b.jpg", 1200, 1600, "-quality 95 -progressive");
    const std::string a = (in / "a.jpg").string(), b = (in / "b.jpg").string();
    const std::string old = "old output, not a JPEG";
    std::vector<std::string> outputs;
    for (int k = 1; k <= 6; ++k)
        outputs.push_back(std::to_string(k) + ".jpg");

    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const fs::path out = dir / ("out" + std::to_string(sig));
        fs::create_directories(out);
        for (const std::string& name : outputs)
            WriteText(out / name, old);
        // No prefix and automatic numbering from a fresh settings file: outputs 1.jpg to 6.jpg.
        std::remove((bin / "kavrino.ini").c_str());
        const std::vector<std::string> environment = {
            "QT_QPA_PLATFORM=offscreen",
            "HOME=" + home.string(),
            "LD_PRELOAD=" + Preload(),
            "KAVRINO_DRIVE_SOURCES=" + a + ":" + b + ":" + a + ":" + b + ":" + a + ":" + b,
            "KAVRINO_DRIVE_FOLDER=" + out.string() + "/",
            "KAVRINO_DRIVE_SIZE=1500x1400",
            "KAVRINO_DRIVE_QUALITY=100",
            "KAVRINO_DRIVE_REPORT=" + (dir / "report.txt").string(),
        };
        const ChildEnd end = InterruptWhileWriting({program.string()}, environment, out.string(), "2.jpg", sig,
                                                   dir / "stdout.txt", dir / "stderr.txt");
        ASSERT_TRUE(end.exited) << end.Describe() << "\n" << ReadText(dir / "stderr.txt");
        EXPECT_EQ(end.code, 128 + sig) << ReadText(dir / "report.txt") << ReadText(dir / "stderr.txt");
        EXPECT_EQ(OldOrWholeOutputs(out.string(), outputs, old, 1500, 1400), "");
        EXPECT_NE(ReadText(out / "1.jpg"), old);  // the first output was done before the signal
    }
}
