// ConvertJpegFile end to end: the written file equals cjpeg's encoding of the resampled
// djpeg pixels; load and save failures are returned, everything else propagates.
#include "convert/convertfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jerror.h>

#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "tests/support/conversionoracle.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

// Each case is converted with the pipeline's second thread; those marked "alone" again where no
// thread can be started (a process limit), which runs on the calling thread and must write the
// same bytes.
TEST(ConvertJpegFile, WritesTheResampledImage) {
    TempDir dir;
    const struct {
        const char* name;
        int w, h;
        const char* cjpeg;
        const char* djpeg;
        int32_t tw, th;
        int q;
        const char* extra;
        bool alone;
    } cases[] = {
        {"reduce, other proportions", 64, 48, "-quality 90", "", 25, 30, 75, "", true},
        {"enlarge", 20, 12, "-quality 90", "", 47, 29, 60, "", false},
        {"same size is a new encoding", 32, 24, "-quality 95", "", 32, 24, 50, "", false},
        {"progressive source gives progressive output", 40, 30, "-quality 85 -progressive", "", 16, 12, 70,
         " -progressive", false},
        {"grayscale source through the 236 levels", 36, 20, "-quality 80", "-colors 236", 18, 10, 80, "", false},
        {"single row", 50, 1, "-quality 80", "", 7, 3, 90, "", false},
        // Sources taller than the ring of rows in flight, so rows wrap round it while
        // destination rows are made on both threads.
        {"tall source, strong reduction", 120, 700, "-quality 90", "", 37, 41, 75, "", true},
        {"tall source, enlargement", 24, 300, "-quality 90", "", 61, 650, 80, "", false},
        {"tall progressive, mixed", 90, 400, "-quality 85 -progressive", "", 130, 97, 85, " -progressive", true},
        {"tall grayscale", 70, 330, "-quality 80", "-colors 236", 33, 71, 70, "", false},
        {"tall grayscale, enlarged", 24, 300, "-quality 80", "-colors 236", 61, 650, 75, "", true},
        {"short binary ratios (3/8)", 160, 512, "-quality 90", "", 60, 192, 85, "", false},
        {"single column", 1, 260, "-quality 90", "", 3, 37, 70, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool gray = std::string(c.djpeg).find("colors") != std::string::npos;
        const std::string source = Cjpeg(dir, "source.jpg", TestPicture(c.w, c.h, 21, gray ? 1 : 3), c.cjpeg);
        const std::vector<uint8_t> expected = ExpectedConversion(dir, source, c.djpeg, c.tw, c.th, c.q, c.extra);
        const std::string out = dir.Path("out.jpg");
        const ConvertResult result = ConvertJpegFile(source, out, c.tw, c.th, static_cast<uint8_t>(c.q));
        EXPECT_EQ(result.status, ConvertStatus::Written);
        EXPECT_EQ(result.detail, "");
        EXPECT_EQ(ReadBytes(out), expected);
        if (!c.alone) continue;
        SCOPED_TRACE("no second thread");
        std::filesystem::remove(out);
        EXPECT_EQ(ConvertJpegFile(source, out, c.tw, c.th, static_cast<uint8_t>(c.q), NoThreadToBeHad).status,
                  ConvertStatus::Written);
        EXPECT_EQ(ReadBytes(out), expected);
    }
}

TEST(ConvertJpegFile, LoadAndSaveFailuresAreReturned) {
    TempDir dir;
    const std::string good = Cjpeg(dir, "good.jpg", TestPicture(16, 16, 22), "-quality 90");

    const std::string missing = dir.Path("missing.jpg");
    ConvertResult r = ConvertJpegFile(missing, dir.Path("a.jpg"), 8, 8, 70);
    EXPECT_EQ(r.status, ConvertStatus::SourceUnreadable);
    EXPECT_EQ(r.detail, "ファイル \"" + missing + "\" は開けません。No such file or directory");
    EXPECT_FALSE(FileExists(dir.Path("a.jpg")));

    const std::string notJpeg = dir.Path("bitmap.jpg");
    WriteBytes(notJpeg, {'B', 'M', 1, 2, 3, 4});
    r = ConvertJpegFile(notJpeg, dir.Path("b.jpg"), 8, 8, 70);
    EXPECT_EQ(r.status, ConvertStatus::SourceUnreadable);
    EXPECT_EQ(r.detail, "JPEG エラー #" + std::to_string(JERR_NO_SOI));
    EXPECT_FALSE(FileExists(dir.Path("b.jpg")));

    const std::string unwritable = dir.Path("no-such-folder/c.jpg");
    r = ConvertJpegFile(good, unwritable, 8, 8, 70);
    EXPECT_EQ(r.status, ConvertStatus::DestinationUnwritable);
    EXPECT_EQ(r.detail, "ファイル \"" + unwritable + "\" を作成できません。No such file or directory");

    // Too wide for JPEG: the encode fails and the existing destination stays as it was.
    const std::string existing = dir.Path("existing.jpg");
    WriteBytes(existing, {1, 2, 3});
    r = ConvertJpegFile(good, existing, 65501, 1, 70);
    EXPECT_EQ(r.status, ConvertStatus::DestinationUnwritable);
    EXPECT_EQ(r.detail, "JPEG エラー #" + std::to_string(JERR_IMAGE_TOO_BIG));
    EXPECT_EQ(ReadBytes(existing), (std::vector<uint8_t>{1, 2, 3}));

    // An existing destination is replaced.
    r = ConvertJpegFile(good, existing, 8, 8, 70);
    EXPECT_EQ(r.status, ConvertStatus::Written);
    EXPECT_EQ(ReadBytes(existing), ExpectedConversion(dir, good, "", 8, 8, 70, ""));

    EXPECT_STREQ(kLoadFailedSuffix, "の読み込みに失敗しました。");
    EXPECT_STREQ(kSaveFailedSuffix, "の保存に失敗しました。");
}

TEST(ConvertJpegFile, OtherFailuresPropagateAndWriteNothing) {
    TempDir dir;
    const std::string empty = dir.Path("empty.jpg");
    WriteBytes(empty, {});
    const std::string out = dir.Path("out.jpg");
    try {
        ConvertJpegFile(empty, out, 8, 8, 70);
        ADD_FAILURE() << "no failure";
    } catch (const JpegFailure& e) {
        EXPECT_EQ(std::string(e.what()), "JPEG エラー #" + std::to_string(JERR_INPUT_EMPTY));
    }
    EXPECT_FALSE(FileExists(out));

    const std::string arith = Cjpeg(dir, "arith.jpg", TestPicture(16, 16, 23), "-arithmetic");
    EXPECT_THROW(ConvertJpegFile(arith, out, 8, 8, 70), JpegFailure);
    EXPECT_FALSE(FileExists(out));

    const std::string good = Cjpeg(dir, "good.jpg", TestPicture(16, 16, 24), "-quality 90");
    for (const auto& size : {std::pair{0, 8}, std::pair{8, 0}, std::pair{-1, 5}}) {
        EXPECT_THROW(ConvertJpegFile(good, out, size.first, size.second, 70), std::invalid_argument);
        EXPECT_FALSE(FileExists(out));
    }
    // The size check comes first, before the source is even opened.
    EXPECT_THROW(ConvertJpegFile(dir.Path("missing.jpg"), out, 0, 0, 70), std::invalid_argument);
}

namespace {

// The file with its own SOF0 segment repeated just before EOI: it decodes every row, then
// fails with JERR_SOF_DUPLICATE.
std::string WithSecondFrameHeader(const TempDir& dir, const std::string& good) {
    std::vector<uint8_t> bytes = ReadBytes(good);
    EXPECT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
    std::size_t sof = 2;
    while (!(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0))
        sof += 2 + ((bytes[sof + 2] << 8) | bytes[sof + 3]);
    const std::size_t length = 2 + ((bytes[sof + 2] << 8) | bytes[sof + 3]);
    const std::vector<uint8_t> frame(bytes.begin() + static_cast<std::ptrdiff_t>(sof),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(sof + length));
    bytes.insert(bytes.end() - 2, frame.begin(), frame.end());
    const std::string bad = dir.Path("bad.jpg");
    WriteBytes(bad, bytes);
    return bad;
}

}  // namespace

// A decoding failure that comes only after every row has been handed on (a second frame
// header before the end) still propagates with libjpeg's code, as the whole-image decode
// reports it, and nothing is written.
TEST(ConvertJpegFile, DecodeFailureAfterTheLastRowPropagates) {
    TempDir dir;
    const std::string bad = WithSecondFrameHeader(dir, Cjpeg(dir, "good.jpg", TestPicture(64, 400, 25), "-quality 90"));

    TJPEGImage whole;
    whole.LoadJpegFile(bad);
    std::string wholeText;
    try {
        whole.DecodeJpeg();
    } catch (const JpegFailure& e) {
        wholeText = e.what();
    }
    EXPECT_EQ(wholeText, "JPEG エラー #" + std::to_string(JERR_SOF_DUPLICATE));

    const std::string out = dir.Path("out.jpg");
    for (const auto& size : {std::pair{20, 30}, std::pair{200, 900}}) {
        try {
            ConvertJpegFile(bad, out, size.first, size.second, 70);
            ADD_FAILURE() << "no failure";
        } catch (const JpegFailure& e) {
            EXPECT_EQ(std::string(e.what()), wholeText);
        }
        EXPECT_FALSE(FileExists(out));
    }
}

// An encode that fails at its start (too wide for JPEG) and then a decoding failure in the same
// photo: the conversion ends with the decoding failure, which ends a run, not with the save
// failure, on two threads and on one.
TEST(ConvertJpegFile, AnEncodeFailureThenADecodeFailureEndsAsTheDecodeFailure) {
    TempDir dir;
    const std::string bad = WithSecondFrameHeader(dir, Cjpeg(dir, "good.jpg", TestPicture(64, 300, 26), "-quality 90"));
    const std::string out = dir.Path("out.jpg");
    for (const bool oneThread : {false, true}) {
        SCOPED_TRACE(oneThread);
        const ThreadStarter starter = oneThread ? ThreadStarter(NoThreadToBeHad) : ThreadStarter(StartThread);
        try {
            ConvertJpegFile(bad, out, 65501, 3, 70, starter);
            ADD_FAILURE() << "no failure";
        } catch (const JpegFailure& e) {
            EXPECT_EQ(e.MessageCode(), JERR_SOF_DUPLICATE);
        }
        EXPECT_FALSE(FileExists(out));
    }
}

// Sources and destinations that are no regular file fail at once, with the load or the save
// failure; nothing waits for a writer or a reader, and nothing is left in the folder. A source
// is followed through a symbolic link; a destination never is: a link to a device there is
// replaced by the output, and the device is not written.
TEST(ConvertJpegFile, SpecialFilesFailAtOnce) {
    TempDir dir;
    const std::string good = Cjpeg(dir, "good.jpg", TestPicture(16, 16, 28), "-quality 90");
    const std::string fifo = dir.Path("p.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.Path("zero.jpg");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string null = dir.Path("null.jpg");
    ASSERT_EQ(::symlink("/dev/null", null.c_str()), 0);
    const std::string folder = dir.Path("x.jpg");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string socketPath = dir.Path("s.jpg");
    const int sock = BindUnixSocket(socketPath);
    ASSERT_GE(sock, 0);
    const std::vector<std::string> before = Listing(dir.Dir());

    for (const std::string& source : {fifo, zero, null, folder, socketPath}) {
        SCOPED_TRACE(source);
        const ConvertResult r = ConvertJpegFile(source, dir.Path("out.jpg"), 8, 8, 70);
        EXPECT_EQ(r.status, ConvertStatus::SourceUnreadable);
        EXPECT_EQ(r.detail.rfind("ファイル \"" + source + "\" は開けません。", 0), 0u) << r.detail;
    }
    // A pipe with a reader is refused too: the stream never goes into it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const bool withReader : {false, true}) {
        for (const std::string& dest : {fifo, folder, socketPath}) {
            if (withReader && dest != fifo) continue;
            SCOPED_TRACE(dest);
            const ConvertResult r = ConvertJpegFile(good, dest, 8, 8, 70);
            EXPECT_EQ(r.status, ConvertStatus::DestinationUnwritable);
            EXPECT_EQ(r.detail.rfind("ファイル \"" + dest + "\" を作成できません。", 0), 0u) << r.detail;
        }
    }
    uint8_t byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing was written into the pipe
    ::close(reader);
    ::close(sock);
    EXPECT_EQ(Listing(dir.Dir()), before);

    EXPECT_EQ(ConvertJpegFile(good, null, 8, 8, 70).status, ConvertStatus::Written);
    struct stat info {};
    ASSERT_EQ(::lstat(null.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(Listing(dir.Dir()), before);
}

// --auto-orient: each of the eight EXIF orientations gives djpeg's pixels turned or mirrored the
// same way, resampled to the upright target and encoded as cjpeg does; on one thread and two,
// from a sequential and a progressive source. Without the option the tag changes nothing.
TEST(ConvertJpegFile, AutoOrientAppliesEachOrientation) {
    TempDir dir;
    const ConversionOptions orient{true, false, false};
    for (const char* cjpeg : {"-quality 90", "-quality 90 -progressive"}) {
        const bool progressive = std::string(cjpeg).find("progressive") != std::string::npos;
        // Wider than tall and taller than the source ring, so transposed pictures wrap it too.
        const std::vector<uint8_t> stored = ReadBytes(Cjpeg(dir, "stored.jpg", TestPicture(90, 300, 41), cjpeg));
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(cjpeg) + ", orientation " + std::to_string(orientation));
            const std::string source = dir.Path("oriented.jpg");
            WriteBytes(source, WithExifOrientation(stored, static_cast<uint16_t>(orientation), orientation % 2 == 0));
            const std::string out = dir.Path("out.jpg");
            const ThreadStarter starter =
                orientation % 3 == 0 ? ThreadStarter(NoThreadToBeHad) : ThreadStarter(StartThread);
            const ConvertResult r = ConvertJpegFile(source, out, 37, 53, 80, starter, orient);
            EXPECT_EQ(r.status, ConvertStatus::Written);
            EXPECT_EQ(ReadBytes(out),
                      ExpectedConversion(dir, source, "", 37, 53, 80, progressive ? " -progressive" : "", orientation));
        }
        const ConvertResult plain = ConvertJpegFile(dir.Path("oriented.jpg"), dir.Path("out.jpg"), 37, 53, 80);
        EXPECT_EQ(plain.status, ConvertStatus::Written);
        EXPECT_EQ(ReadBytes(dir.Path("out.jpg")), ExpectedConversion(dir, dir.Path("oriented.jpg"), "", 37, 53, 80,
                                                                     progressive ? " -progressive" : ""));
    }
}

// A turned photo gathers its whole picture (3 bytes a pixel) once decoded; the estimate that
// shares the batch's memory counts it, and the pipeline's rings of the upright picture.
TEST(ConvertJpegFile, MemoryEstimateCountsTheGatheredPicture) {
    TempDir dir;
    const std::vector<uint8_t> stored = ReadBytes(Cjpeg(dir, "stored.jpg", TestPicture(400, 40, 42), "-quality 90"));
    uint64_t estimates[9] = {};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string source = dir.Path("o.jpg");
        WriteBytes(source, WithExifOrientation(stored, static_cast<uint16_t>(orientation)));
        TJPEGImage image;
        ASSERT_EQ(LoadConversionSource(source, image, {true, false, false}).status, ConvertStatus::Written);
        estimates[orientation] = ConversionMemoryEstimate(image, 100, 10);
    }
    EXPECT_EQ(estimates[2], estimates[1]) << "a mirror in passing keeps nothing";
    EXPECT_EQ(estimates[3], estimates[1] + 400u * 40u * 3u);
    EXPECT_EQ(estimates[4], estimates[3]);
    for (int orientation = 5; orientation <= 8; ++orientation)
        EXPECT_EQ(estimates[orientation], estimates[5]) << orientation;
    EXPECT_NE(estimates[5], estimates[3]) << "the rings follow the upright sides";
}

// --keep-icc: the output is cjpeg's encoding of the same pixels with the same profile (which
// spans two APP2 segments), and carries it byte for byte; without the option no profile.
TEST(ConvertJpegFile, KeepIccWritesTheSourceProfile) {
    TempDir dir;
    const std::string profile = dir.Path("profile.icc");
    WriteBytes(profile, TestIccProfile(70000));
    for (const char* cjpeg : {"-quality 90", "-quality 90 -progressive"}) {
        SCOPED_TRACE(cjpeg);
        const bool progressive = std::string(cjpeg).find("progressive") != std::string::npos;
        const std::string source =
            Cjpeg(dir, "source.jpg", TestPicture(60, 40, 43), std::string(cjpeg) + " -icc " + ShellQuote(profile));
        const std::string out = dir.Path("out.jpg");
        const std::string mode = progressive ? " -progressive" : "";
        EXPECT_EQ(ConvertJpegFile(source, out, 25, 30, 75, StartThread, {false, true, false}).status,
                  ConvertStatus::Written);
        EXPECT_EQ(ReadBytes(out),
                  ExpectedConversion(dir, source, "", 25, 30, 75, mode + " -icc " + ShellQuote(profile)));
        TJPEGImage written;
        written.SetReadIccProfile(true);
        written.LoadJpegFile(out);
        EXPECT_EQ(written.IccProfile(), TestIccProfile(70000));

        EXPECT_EQ(ConvertJpegFile(source, out, 25, 30, 75).status, ConvertStatus::Written);
        EXPECT_EQ(ReadBytes(out), ExpectedConversion(dir, source, "", 25, 30, 75, mode));
    }
}

// A source cut off inside its scan data is written as it decodes, grey below the cut, with the
// damage in the result; under strict it is a load failure with the warning, and nothing is
// written. An intact source reports no damage.
TEST(ConvertJpegFile, DamagedSourceIsReportedAndStrictWritesNothing) {
    TempDir dir;
    const std::string full = Cjpeg(dir, "full.jpg", TestPicture(64, 160, 44), "-quality 90");
    std::vector<uint8_t> bytes = ReadBytes(full);
    bytes.resize(bytes.size() / 2);
    const std::string cut = dir.Path("cut.jpg");
    WriteBytes(cut, bytes);
    const std::string out = dir.Path("out.jpg");

    ConvertResult r = ConvertJpegFile(full, out, 32, 40, 80);
    EXPECT_EQ(r.status, ConvertStatus::Written);
    EXPECT_FALSE(r.damage.has_value());

    r = ConvertJpegFile(cut, out, 32, 40, 80);
    EXPECT_EQ(r.status, ConvertStatus::Written);
    ASSERT_TRUE(r.damage.has_value());
    EXPECT_EQ(r.damage->code, JWRN_JPEG_EOF);
    EXPECT_EQ(ReadBytes(out), ExpectedConversion(dir, cut, "", 32, 40, 80, ""));

    const std::string strictOut = dir.Path("strict.jpg");
    r = ConvertJpegFile(cut, strictOut, 32, 40, 80, StartThread, {false, false, true});
    EXPECT_EQ(r.status, ConvertStatus::SourceUnreadable);
    EXPECT_EQ(r.detail, "JPEG 警告 #" + std::to_string(JWRN_JPEG_EOF));
    ASSERT_TRUE(r.damage.has_value());
    EXPECT_EQ(r.facts.cause, FailureFacts::Cause::Other) << "the damage says what happened";
    EXPECT_FALSE(FileExists(strictOut));
}
