// Writes that stop half-way: a full disk, made with RLIMIT_FSIZE (SIGXFSZ ignored, so the
// write fails with EFBIG) in a child process. The save failure is given, an existing file
// stays whole, nothing half-written is left behind, and a batch goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/convertfile.h"
#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "convertcheck.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // At 300 × 300 and quality 100 the grainy photo takes far more bytes than the smooth
        // one; the file-size limit lies between the two.
        MakePhoto(grainy_, 300, 300, 2, 120, "-quality 95");
        MakePhoto(smooth_, 300, 300, 4, 0, "-quality 90");
        old_ = MakePhoto(dir_.Path("old.jpg"), 40, 30, 9, 5, "-quality 50");
        const std::string probe = dir_.Path("probe.jpg");
        ConvertJpegFile(smooth_, probe, 300, 300, 100);
        const uint64_t smoothBytes = fs::file_size(probe);
        ConvertJpegFile(grainy_, probe, 300, 300, 100);
        const uint64_t grainyBytes = fs::file_size(probe);
        fs::remove(probe);
        ASSERT_LT(3 * smoothBytes, grainyBytes);
        limit_ = (smoothBytes + grainyBytes) / 2;
        fs::create_directory(out_);
    }

    // Converts in a child under the limit; returns what ConvertAndCheck says.
    ChildEnd Convert(const std::string& source, const std::string& dest) {
        return RunInChild([&] { return ConvertAndCheck(source, dest, 300, 300, 100); }, {0, limit_});
    }

    TempDir dir_;
    const std::string grainy_ = dir_.Path("grainy.jpg"), smooth_ = dir_.Path("smooth.jpg"), out_ = dir_.Path("out");
    std::vector<uint8_t> old_;
    uint64_t limit_ = 0;  // bytes a file may grow to
};

}  // namespace

TEST_F(FullDisk, ExistingFileStaysWhole) {
    const std::string dest = out_ + "/keep.jpg";
    WriteBytes(dest, old_);
    ::chmod(dest.c_str(), 0640);

    const ChildEnd end = Convert(grainy_, dest);
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_EQ(end.code, kSaveFailed);
    EXPECT_EQ(ReadBytes(dest), old_);
    EXPECT_EQ(Listing(out_), std::vector<std::string>{"keep.jpg"});  // no half-written file beside it

    // A stream that fits replaces it, keeping the file's mode.
    const ChildEnd fits = Convert(smooth_, dest);
    ASSERT_TRUE(fits.exited) << fits.Describe(OutcomeName);
    EXPECT_EQ(fits.code, kWritten);
    struct stat info {};
    ASSERT_EQ(::stat(dest.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(out_), std::vector<std::string>{"keep.jpg"});
}

TEST_F(FullDisk, NewFileIsNotLeftHalfWritten) {
    const std::string dest = out_ + "/new.jpg";
    const ChildEnd end = RunInChild(
        [&] {
            TJPEGImage image;
            image.LoadJpegFile(grainy_);
            image.DecodeJpeg();
            std::vector<uint32_t> row(300);
            std::vector<uint32_t> words;
            for (int32_t r = 0; r < 300; ++r) {
                image.CopyRow32(r, row.data());
                words.insert(words.end(), row.begin(), row.end());
            }
            image.Assign(words.data(), 300, 300);
            image.SetCompressionQuality(100);
            try {
                image.EncodeJpegFile(dest);
            } catch (const std::exception& e) {
                return std::string(e.what()) == kStreamWriteError ? 0 : 1;
            }
            return 2;
        },
        {0, limit_});
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_EQ(end.code, 0);
    EXPECT_TRUE(Listing(out_).empty());

    // Without a limit, a new file gets the mode that the file-creation mask gives.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(RunInChild([&] { return ConvertAndCheck(smooth_, dest, 30, 20, 80); }).code, kWritten);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(dest.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A destination that is no plain file (here a pipe, with a reader and without) is refused at
// once with the create failure: the stream never goes into it, the open never waits for a
// reader, and it is never replaced by a rename.
TEST_F(FullDisk, PipeDestinationIsRefusedAtOnce) {
    const std::string pipe = dir_.Path("pipe.jpg");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader);
        const int reader = withReader ? ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const ChildEnd end = RunInChild([&] {
            const std::vector<uint32_t> words(16 * 8, 0x336699);
            TJPEGImage image;
            image.Assign(words.data(), 16, 8);
            try {
                image.EncodeJpegFile(pipe);
            } catch (const JpegFailure& e) {
                return std::string(e.what()).rfind("ファイル \"" + pipe + "\" を作成できません。", 0) == 0 ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(end.code, 0) << end.Describe(OutcomeName);
        if (withReader) {
            uint8_t byte = 0;
            EXPECT_EQ(::read(reader, &byte, 1), 0);
            ::close(reader);
        }
        struct stat info {};
        ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

TEST_F(FullDisk, BatchGivesTheSaveFailureAndGoesOn) {
    const std::string p2 = out_ + "/p2.jpg";
    WriteBytes(p2, old_);
    const ChildEnd end = RunProgram({KAVRINO_BATCH_EXE, "--out", out_, "--prefix", "p", "--size", "300x300",
                                     "--quality", "100", smooth_, grainy_, smooth_},
                                    {0, limit_}, dir_.Path("stdout.txt"), dir_.Path("stderr.txt"));
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_EQ(end.code, 1);
    const std::vector<uint8_t> said = ReadBytes(dir_.Path("stdout.txt")),
                               complained = ReadBytes(dir_.Path("stderr.txt"));
    EXPECT_EQ(std::string(said.begin(), said.end()), out_ + "/p1.jpg\n" + out_ + "/p3.jpg\n");
    EXPECT_EQ(std::string(complained.begin(), complained.end()),
              p2 + kSaveFailedSuffix + " (" + kStreamWriteError + ")\n");
    EXPECT_EQ(ReadBytes(p2), old_);
    EXPECT_EQ(Listing(out_), (std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg"}));
}
