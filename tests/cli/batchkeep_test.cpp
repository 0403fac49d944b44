// kavrino-batch --no-clobber end to end: an output name that is taken (by a photo, anything
// else, or a link that leads nowhere) stays as it is; its photo is skipped before it is read,
// named on standard error and counted in the summary, and the run still ends with 0. Made for
// incremental runs: a second run over a grown folder converts only the new photos.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli_support.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

TEST(KavrinoBatchKeep, TakenNamesAreSkippedAndKept) {
    TempDir scratch;
    const std::string in = scratch.Path("in"), out = scratch.Path("out");
    fs::create_directories(in);
    fs::create_directories(out);
    std::string files;
    for (int k = 1; k <= 4; ++k)
        files += " " + ShellQuote(MakeJpeg(in + "/p" + std::to_string(k) + ".jpg", 40, 30));
    // 2.jpg: somebody's photo; 3.jpg: a link to nothing; 1.jpg and 4.jpg are free.
    const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    WriteBytes(out + "/2.jpg", theirs);
    ASSERT_EQ(::symlink("nowhere.jpg", (out + "/3.jpg").c_str()), 0);

    const RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " --no-clobber --progress --size 20x10" + files);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, out + "/1.jpg\n" + out + "/4.jpg\n");
    const std::vector<std::string> err = Screen(r.err);
    ASSERT_EQ(err.size(), 3u) << r.err;
    EXPECT_EQ(err[0], in + "/p2.jpg: skipped: " + out + "/2.jpg exists (--no-clobber)");
    EXPECT_EQ(err[1], in + "/p3.jpg: skipped: " + out + "/3.jpg exists (--no-clobber)");
    EXPECT_EQ(err[2].rfind("2 written, 2 skipped (exist), 0 failed in ", 0), 0u) << err[2];
    EXPECT_EQ(ReadBytes(out + "/2.jpg"), theirs);
    EXPECT_TRUE(fs::is_symlink(out + "/3.jpg"));
    EXPECT_FALSE(fs::exists(scratch.Path("out/nowhere.jpg")));
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg"}));

    // Without --no-clobber the same run replaces the file and the link.
    const RunResult replaced = RunBatch(scratch, "--out " + ShellQuote(out) + " --size 20x10" + files);
    EXPECT_EQ(replaced.exit, 0);
    EXPECT_NE(ReadBytes(out + "/2.jpg"), theirs);
    EXPECT_FALSE(fs::is_symlink(out + "/3.jpg"));
}

// The incremental run: --name '{stem}' --no-clobber over a folder that grew converts only the
// new photos, and the outputs of the first run keep their bytes and times.
TEST(KavrinoBatchKeep, SecondRunConvertsOnlyNewPhotos) {
    TempDir scratch;
    const std::string in = scratch.Path("in"), out = scratch.Path("small");
    fs::create_directories(in);
    fs::create_directories(out);
    MakeJpeg(in + "/a.jpg", 40, 30);
    MakeJpeg(in + "/b.jpg", 30, 40);
    const std::string run = "cd " + ShellQuote(in) + " && " + ShellQuote(KAVRINO_BATCH_EXE) +
                            " --name '{stem}' --no-clobber --size 20x10 --out ../small *.jpg";
    RunResult r = RunShell(scratch, run);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "../small/a.jpg\n../small/b.jpg\n");
    EXPECT_EQ(r.err, "");
    const std::vector<uint8_t> first = ReadBytes(out + "/a.jpg");
    const auto firstTime = fs::last_write_time(out + "/a.jpg");

    MakeJpeg(in + "/c.jpg", 50, 20);
    r = RunShell(scratch, run);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "../small/c.jpg\n");
    EXPECT_EQ(Lines(r.err), (std::vector<std::string>{"a.jpg: skipped: ../small/a.jpg exists (--no-clobber)",
                                                      "b.jpg: skipped: ../small/b.jpg exists (--no-clobber)"}));
    EXPECT_EQ(ReadBytes(out + "/a.jpg"), first);
    EXPECT_EQ(fs::last_write_time(out + "/a.jpg"), firstTime);
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}
