// kavrino-batch --max-bytes end to end: each output is the file that a plain run writes at the
// quality chosen, that quality fits the limit and the one above it does not; a photo that fits
// at --quality is written at it without a word; a photo too large even at quality 1 fails with
// its size there and writes nothing.
#include <gtest/gtest.h>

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

// The file that a plain run writes for source at quality.
std::vector<uint8_t> PlainOutput(const TempDir& scratch, const std::string& source, int quality) {
    const std::string out = scratch.Path("plain" + std::to_string(quality));
    fs::create_directories(out);
    const RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " --size 120x90 --quality " +
                                              std::to_string(quality) + " " + ShellQuote(source));
    EXPECT_EQ(r.exit, 0) << r.err;
    return ReadBytes(out + "/1.jpg");
}

}  // namespace

TEST(KavrinoBatchMaxBytes, HighestQualityThatFits) {
    TempDir scratch;
    const std::string in = scratch.Path("in"), out = scratch.Path("out");
    fs::create_directories(in);
    fs::create_directories(out);
    // A baseline and a progressive source: the output follows the source's kind at every quality.
    const std::vector<std::string> sources = {MakeJpeg(in + "/a.jpg", 400, 300),
                                              MakeJpeg(in + "/b.jpg", 300, 400, "-quality 90 -progressive")};
    for (const std::string& source : sources) {
        // Limits between the sizes at quality 1 and 90, and the size at 90 itself, which fits.
        const uint64_t atOne = PlainOutput(scratch, source, 1).size(),
                       atNinety = PlainOutput(scratch, source, 90).size();
        ASSERT_LT(atOne, atNinety);
        for (const uint64_t limit : {atOne, (atOne + atNinety) / 2, atNinety - 1, atNinety}) {
            SCOPED_TRACE(source + " in " + std::to_string(limit) + " bytes");
            fs::remove_all(out);
            fs::create_directories(out);
            const RunResult r =
                RunBatch(scratch, "--out " + ShellQuote(out) + " --size 120x90 --quality 90 --max-bytes " +
                                      std::to_string(limit) + " " + ShellQuote(source));
            ASSERT_EQ(r.exit, 0) << r.err;
            EXPECT_EQ(r.out, out + "/1.jpg\n");  // standard output stays one path per line
            const std::vector<uint8_t> written = ReadBytes(out + "/1.jpg");
            ASSERT_LE(written.size(), limit);
            int quality = 90;
            if (!r.err.empty()) {
                const std::string prefix = out + "/1.jpg: written at quality ";
                ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
                quality = std::stoi(r.err.substr(prefix.size()));
                EXPECT_EQ(r.err, prefix + std::to_string(quality) + " (" + std::to_string(written.size()) +
                                     " bytes; --max-bytes " + std::to_string(limit) + ")\n");
                ASSERT_LT(quality, 90);
                EXPECT_GT(PlainOutput(scratch, source, quality + 1).size(), limit);
            } else {
                EXPECT_EQ(limit, atNinety) << "only the size at --quality itself is met there";
            }
            EXPECT_EQ(written, PlainOutput(scratch, source, quality));
        }
    }
}

// Too small even at quality 1: the photo fails with its size there and nothing is written for it.
TEST(KavrinoBatchMaxBytes, TooLargeAtQualityOneFails) {
    TempDir scratch;
    const std::string in = scratch.Path("in"), out = scratch.Path("out");
    fs::create_directories(in);
    fs::create_directories(out);
    const std::string big = MakeJpeg(in + "/big.jpg", 400, 300);
    const uint64_t atOne = PlainOutput(scratch, big, 1).size();
    const RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " --size 120x90 --max-bytes " +
                                              std::to_string(atOne - 1) + " " + ShellQuote(big));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, big + ": does not fit in --max-bytes " + std::to_string(atOne - 1) + ": its output is " +
                         std::to_string(atOne) + " bytes even at quality 1; nothing was written\n");
    EXPECT_EQ(Listing(out), std::vector<std::string>{});
}
