// kavrino-batch writing into a folder whose names compare without letter case (exFAT through
// FUSE, as a memory card is mounted): an output spelt otherwise than a photo of the run is still
// that photo and is refused; a second output that differs from the first only in case is refused
// rather than replacing it; and --no-clobber writes new names and keeps taken ones, although the
// file system has no link() for it. Each test mounts a fresh file system, as root only, and
// mounts it again before it reads what the run left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/exfatmount.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

class KavrinoBatchCaseFold : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mount_.Missing().empty()) GTEST_SKIP() << "no exFAT folder through FUSE: " << mount_.Missing();
        fs::create_directories(scratch_.Path("alone"));
    }

    // What kavrino-batch writes for `photo` on its own, in an ordinary folder.
    std::vector<uint8_t> AloneOutput(const std::string& photo) {
        const std::string alone = scratch_.Path("alone");
        for (const std::string& name : Listing(alone))
            fs::remove(alone + "/" + name);
        const RunResult r = RunBatch(scratch_, "--out " + ShellQuote(alone) + kSize + ShellQuote(photo));
        EXPECT_EQ(r.exit, 0) << r.err;
        return ReadBytes(alone + "/1.jpg");
    }

    // The run ended with 1, did not print `output` as written, and said on a line of its own,
    // beginning with `output`, the words given.
    static void ExpectRefused(const RunResult& r, const std::string& output, const std::string& words) {
        EXPECT_EQ(r.exit, 1) << r.err;
        for (const std::string& line : Lines(r.out))
            EXPECT_NE(line, output) << "printed as written";
        bool said = false;
        for (const std::string& line : Lines(r.err))
            said = said || (line.rfind(output + ": ", 0) == 0 && line.find(words) != std::string::npos);
        EXPECT_TRUE(said) << "no line for " << output << " saying \"" << words << "\" in:\n" << r.err;
    }

    static constexpr char kSize[] = " --size 24x16 ";

    ExfatMount mount_;
    TempDir scratch_;
};

}  // namespace

// Listed M/X.jpg, then the photo M/IMG1.JPG: --prefix img names X.jpg's output
// M/img1.jpg, which on this file system is IMG1.JPG itself: it fails as the same file as a FILE
// of the run, and IMG1.JPG keeps every byte.
TEST_F(KavrinoBatchCaseFold, AnOutputSpeltOtherwiseThanAPhotoIsThatPhoto) {
    const std::string x = Cjpeg(mount_.Path("X.jpg"), TestPicture(40, 30, 1), "-quality 90");
    const std::string photo = Cjpeg(mount_.Path("IMG1.JPG"), TestPicture(30, 40, 2), "-quality 90");
    const std::vector<uint8_t> before = ReadBytes(photo);

    const RunResult r = RunBatch(scratch_, "--out " + ShellQuote(mount_.Dir()) + " --prefix img" + kSize +
                                               ShellQuote(x) + " " + ShellQuote(photo));
    ExpectRefused(r, mount_.Path("img1.jpg"), "it is the same file as ");
    EXPECT_NE(r.err.find("a FILE of this run"), std::string::npos) << r.err;
    ASSERT_TRUE(mount_.Remount()) << mount_.Missing();
    const std::vector<std::string> names = Listing(mount_.Dir());
    EXPECT_NE(std::find(names.begin(), names.end(), "IMG1.JPG"), names.end()) << "IMG1.JPG is no longer listed";
    EXPECT_TRUE(ReadText(photo) == std::string(before.begin(), before.end())) << "IMG1.JPG was written over";
}

// Two photos from two folders whose --name '{stem}' outputs differ only in case: the first is
// written, the second finds its name taken by a file that was not there when the run began and
// fails instead of replacing it; the folder holds the first photo's output alone.
TEST_F(KavrinoBatchCaseFold, TwoOutputsDifferingOnlyInCaseKeepTheFirst) {
    fs::create_directories(scratch_.Path("A"));
    fs::create_directories(scratch_.Path("B"));
    const std::string first = Cjpeg(scratch_, "A/IMG.jpg", TestPicture(40, 30, 3), "-quality 90");
    const std::string second = Cjpeg(scratch_, "B/img.jpg", TestPicture(30, 40, 4), "-quality 90");
    const std::vector<uint8_t> expected = AloneOutput(first);

    const RunResult r = RunBatch(scratch_, "--out " + ShellQuote(mount_.Dir()) + " --name '{stem}'" + kSize +
                                               ShellQuote(first) + " " + ShellQuote(second));
    EXPECT_EQ(r.out, mount_.Path("IMG.jpg") + "\n");
    ExpectRefused(r, mount_.Path("img.jpg"), "appeared after the run began");
    ASSERT_TRUE(mount_.Remount()) << mount_.Missing();
    EXPECT_EQ(Listing(mount_.Dir()), std::vector<std::string>{"IMG.jpg"});
    EXPECT_TRUE(ReadText(mount_.Path("IMG.jpg")) == std::string(expected.begin(), expected.end()))
        << "IMG.jpg is not the first photo's output";
}

// --no-clobber where link() is refused: free names are written, as whole JPEGs of the size asked
// for, and a name already taken, spelt as the output or otherwise, is skipped and keeps its file.
TEST_F(KavrinoBatchCaseFold, NoClobberWritesFreeNamesAndSkipsTakenOnes) {
    const struct {
        const char* name;
        const char* taken;  // the file in the folder before the run, which takes the name two.jpg
    } cases[] = {{"taken by the same spelling", "two.jpg"}, {"taken by another spelling", "TWO.JPG"}};
    fs::create_directories(scratch_.Path("in"));
    std::string files;
    for (const char* stem : {"one", "two", "three"})
        files += " " + ShellQuote(MakeJpeg(scratch_.Path("in/") + stem + ".jpg", 40, 30));
    const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : Listing(mount_.Dir()))
            fs::remove(mount_.Path(name));
        WriteBytes(mount_.Path(c.taken), theirs);

        const RunResult r =
            RunBatch(scratch_, "--out " + ShellQuote(mount_.Dir()) + " --name '{stem}' --no-clobber" + kSize + files);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, mount_.Path("one.jpg") + "\n" + mount_.Path("three.jpg") + "\n");
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind(scratch_.Path("in/two.jpg") + ": skipped: ", 0), 0u) << r.err;
        ASSERT_TRUE(mount_.Remount()) << mount_.Missing();
        std::vector<std::string> names = {c.taken, "one.jpg", "three.jpg"};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Listing(mount_.Dir()), names);
        EXPECT_EQ(ReadText(mount_.Path(c.taken)), std::string(theirs.begin(), theirs.end())) << "written over";
        for (const char* name : {"one.jpg", "three.jpg"}) {
            const auto size = DecodedSizeOf(mount_.Path(name));
            EXPECT_TRUE(size.has_value() && size->width == 24 && size->height == 16)
                << name << " is no whole JPEG of 24 x 16";
        }
    }
}
