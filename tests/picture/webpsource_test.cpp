// The WebP reader against libwebp's own tools: files made by cwebp, webpmux and img2webp, whose
// conversion must be byte for byte the one of the pixels dwebp decodes; cut and broken files,
// and files whose header claims a picture their bytes cannot describe.
#include "picture/webpsource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/convertfile.h"
#include "jpeg/claimedsize.h"
#include "jpeg/jpegfailure.h"
#include "picture/openpicture.h"
#include "tests/support/conversionoracle.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr int kQuality = 85;

// A tool of the webp package; throws when it fails, so that no test compares against nothing.
void RunTool(const std::string& commandLine) {
    if (RunCommand(commandLine) != 0) throw std::runtime_error("failed: " + commandLine);
}

// TestPicture's colours as a PAM file for cwebp, with an alpha (when asked) that has fully
// transparent rows, fully opaque columns and every level between.
std::string WritePicturePam(const std::string& path, int width, int height, int seed, bool alpha) {
    const Image8 rgb = TestPicture(width, height, seed);
    std::string pam = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH " +
                      (alpha ? "4" : "3") + "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            pam.append(reinterpret_cast<const char*>(&rgb.samples[at]), 3);
            if (alpha) pam += static_cast<char>(y % 7 == 3 ? 0 : x % 5 == 0 ? 255 : (x * 11 + y * 29) % 256);
        }
    WriteText(path, pam);
    return path;
}

// cwebp's file for a picture of width x height, named `name` in dir.
std::string Cwebp(const TempDir& dir, const std::string& name, int width, int height, bool alpha,
                  const std::string& options, int seed = 3) {
    const std::string pam = WritePicturePam(dir.Path("picture.pam"), width, height, seed, alpha);
    RunTool("cwebp -quiet " + options + " " + ShellQuote(pam) + " -o " + ShellQuote(dir.Path(name)));
    return dir.Path(name);
}

// dwebp's pixels (red, green, blue, alpha) for a file, as a PAM file in dir.
std::string Dwebp(const TempDir& dir, const std::string& webp) {
    const std::string pam = dir.Path("dwebp.pam");
    RunTool("dwebp -quiet -pam " + ShellQuote(webp) + " -o " + ShellQuote(pam));
    return pam;
}

ConvertResult Convert(const std::string& source, const std::string& dest, int32_t width, int32_t height,
                      ConversionOptions options = {}) {
    options.anyFormat = true;
    return ConvertJpegFile(source, dest, width, height, kQuality, StartThread, options);
}

// The failure of a conversion that must fail, found when the file is opened (SourceUnreadable)
// or when it is decoded (thrown, as a JPEG's decoding failures are).
FailureFacts ConversionFailure(const std::string& source, const std::string& dest) {
    try {
        const ConvertResult r = Convert(source, dest, 30, 20);
        EXPECT_EQ(r.status, ConvertStatus::SourceUnreadable);
        return r.facts;
    } catch (const JpegFailure& e) {
        return e.Facts();
    }
}

// Keeps the streamed rows; may set a stop flag once a given row is done.
class KeepRows final : public JpegRowSink {
public:
    void Begin(int32_t width, int32_t height) override {
        width_ = width;
        rgb_.assign(static_cast<std::size_t>(width) * height * 3u, 0);
    }
    uint8_t* RowBuffer(int32_t row) override { return rgb_.data() + static_cast<std::size_t>(row) * width_ * 3u; }
    void RowDone(int32_t row) override {
        ++rowsDone_;
        if (row == stopAfter_) stop_ = true;
    }
    const std::atomic<bool>* StopFlag() const override { return &stop_; }

    void StopAfter(int32_t row) { stopAfter_ = row; }
    int32_t RowsDone() const { return rowsDone_; }
    const std::vector<uint8_t>& Rgb() const { return rgb_; }

private:
    int32_t width_ = 0;
    std::vector<uint8_t> rgb_;
    int32_t rowsDone_ = 0;
    int32_t stopAfter_ = -1;
    std::atomic<bool> stop_{false};
};

std::unique_ptr<PictureSource> Open(const std::string& path, bool readIcc = false) {
    return OpenPicture(path, PictureRequest{.readOrientation = false, .readIccProfile = readIcc});
}

// The PAM's pixels (red, green, blue, alpha) placed at (x, y) on a transparent canvas, as a new PAM.
std::string OnCanvas(const TempDir& dir, const std::string& pam, int canvasWidth, int canvasHeight, int x, int y) {
    const std::vector<uint8_t> bytes = ReadBytes(pam);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t data = text.find("ENDHDR\n") + 7;
    const int width = std::stoi(text.substr(text.find("WIDTH ") + 6));
    const int height = std::stoi(text.substr(text.find("HEIGHT ") + 7));
    std::string canvas = "P7\nWIDTH " + std::to_string(canvasWidth) + "\nHEIGHT " + std::to_string(canvasHeight) +
                         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const std::size_t header = canvas.size();
    canvas.resize(header + static_cast<std::size_t>(canvasWidth) * canvasHeight * 4, '\0');
    for (int r = 0; r < height; ++r)
        std::memcpy(&canvas[header + (static_cast<std::size_t>(y + r) * canvasWidth + x) * 4],
                    &text[data + static_cast<std::size_t>(r) * width * 4], static_cast<std::size_t>(width) * 4);
    WriteText(dir.Path("canvas.pam"), canvas);
    return dir.Path("canvas.pam");
}

}  // namespace

// Each coding, with and without alpha, at odd sizes, made smaller and larger: the conversion is
// byte for byte the one of dwebp's pixels over white. The larger files reach libwebp in several
// pieces, and a WebP named .jpg is read as what it is.
TEST(WebpSource, ConvertsAsDwebpDecodes) {
    TempDir dir;
    const struct {
        const char* name;
        int width, height;
        bool alpha;
        const char* options;
        int32_t targetWidth, targetHeight;
    } cases[] = {
        {"lossy.webp", 37, 29, false, "-q 80", 13, 11},
        {"lossy-alpha.webp", 37, 29, true, "-q 80 -alpha_q 50", 13, 11},
        {"lossy-alpha-raw.webp", 37, 29, true, "-q 60 -alpha_method 0 -alpha_filter none", 13, 11},
        {"lossy-alpha-filtered.webp", 37, 29, true, "-q 90 -alpha_filter best -sharp_yuv", 80, 61},
        {"lossless.webp", 37, 29, false, "-lossless -z 9", 13, 11},
        {"lossless-alpha.webp", 37, 29, true, "-lossless -exact", 80, 61},
        {"lossy-enlarged.webp", 37, 29, false, "-q 30 -f 0", 80, 61},
        {"large-lossless-alpha.webp", 641, 479, true, "-lossless -exact -z 1", 160, 120},
        {"large-lossy-alpha.webp", 641, 479, true, "-q 95 -alpha_q 100 -segments 4", 160, 120},
        {"photo.jpg", 37, 29, false, "-q 80", 13, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Cwebp(dir, c.name, c.width, c.height, c.alpha, c.options);
        const std::string dest = dir.Path("out.jpg");
        const ConvertResult r = Convert(source, dest, c.targetWidth, c.targetHeight);
        ASSERT_EQ(r.status, ConvertStatus::Written) << r.detail;
        EXPECT_FALSE(r.damage.has_value());
        EXPECT_EQ(ReadBytes(dest),
                  ExpectedConversionOfPixels(dir, Dwebp(dir, source), c.targetWidth, c.targetHeight, kQuality));

        const auto opened = Open(source);
        EXPECT_EQ(opened->Width(), c.width);
        EXPECT_EQ(opened->Height(), c.height);
        EXPECT_EQ(opened->Orientation(), 1);
        EXPECT_FALSE(opened->FirstOfSeveral());
        EXPECT_FALSE(opened->Progressive());
    }
    EXPECT_GT(fs::file_size(dir.Path("large-lossless-alpha.webp")), 2 * 64 * 1024u);
}

// An animation converts its first frame as libwebp's animation decoder draws it: on a transparent
// canvas, at its offset (here too, dwebp's pixels of the frame that webpmux takes out, placed by
// the test); and only an animation of several frames says so.
TEST(WebpSource, AnimationConvertsItsFirstFrameOnItsCanvas) {
    TempDir dir;
    const std::string lossless = Cwebp(dir, "small-lossless.webp", 20, 14, true, "-lossless");
    const std::string lossyAlpha = Cwebp(dir, "small-lossy-alpha.webp", 21, 15, true, "-q 70", 5);
    const std::string whole = Cwebp(dir, "whole.webp", 40, 30, false, "-q 70", 7);
    const std::string pamWhole = WritePicturePam(dir.Path("whole.pam"), 40, 30, 7, false);
    const std::string pamOther = WritePicturePam(dir.Path("other.pam"), 40, 30, 9, true);
    RunTool("img2webp -lossy -q 60 " + pamWhole + " -lossless " + pamOther + " -o " + dir.Path("img2webp.webp"));
    const auto mux = [&](const std::string& name, const std::string& frames) {
        RunTool("webpmux " + frames + " -o " + ShellQuote(dir.Path(name)));
        return dir.Path(name);
    };
    // The tools write one frame as a still picture: an animation of one frame is the first frame
    // of one of two, with the RIFF's size put right.
    const auto onlyFirstFrame = [&](const std::string& from, const std::string& name) {
        std::vector<uint8_t> bytes = ReadBytes(dir.Path(from));
        std::size_t at = 12;
        while (std::string(bytes.begin() + at, bytes.begin() + at + 4) != "ANMF")
            at += 8 + ((bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16) + 1) / 2 * 2;
        bytes.resize(at + 8 + ((bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16) + 1) / 2 * 2);
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<uint8_t>((bytes.size() - 8) >> (8 * i));
        WriteBytes(dir.Path(name), bytes);
        return dir.Path(name);
    };
    const struct {
        std::string file;
        int x, y;  // the first frame's place
        bool several;
    } cases[] = {
        {mux("lossless-first.webp", "-frame " + lossless + " +100+10+6 -frame " + whole + " +100+0+0"), 10, 6, true},
        {mux("lossy-alpha-first.webp", "-frame " + lossyAlpha + " +80+18+14 -frame " + whole + " +80"), 18, 14, true},
        {onlyFirstFrame("lossless-first.webp", "one-frame.webp"), 10, 6, false},
        {dir.Path("img2webp.webp"), 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto opened = Open(c.file);
        ASSERT_EQ(opened->Width(), 40);
        ASSERT_EQ(opened->Height(), 30);
        EXPECT_EQ(opened->FirstOfSeveral(), c.several);
        RunTool("webpmux -get frame 1 " + ShellQuote(c.file) + " -o " + dir.Path("frame.webp"));
        const std::string expected = OnCanvas(dir, Dwebp(dir, dir.Path("frame.webp")), 40, 30, c.x, c.y);
        const ConvertResult r = Convert(c.file, dir.Path("out.jpg"), 17, 13);
        ASSERT_EQ(r.status, ConvertStatus::Written) << r.detail;
        EXPECT_EQ(ReadBytes(dir.Path("out.jpg")), ExpectedConversionOfPixels(dir, expected, 17, 13, kQuality));
    }
}

// The ICC profile that webpmux puts in is carried when the conversion keeps profiles, and only then.
TEST(WebpSource, CarriesItsProfileWhenAsked) {
    TempDir dir;
    const std::vector<uint8_t> profile = TestIccProfile(3001);
    WriteBytes(dir.Path("profile.icc"), profile);
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        const std::string plain = Cwebp(dir, "plain.webp", 37, 29, alpha, "-q 75");
        const std::string source = dir.Path("icc.webp");
        RunTool("webpmux -set icc " + dir.Path("profile.icc") + " " + plain + " -o " + source);
        EXPECT_EQ(Open(source, true)->IccProfile(), profile);
        EXPECT_TRUE(Open(source, false)->IccProfile().empty());
        EXPECT_TRUE(Open(plain, true)->IccProfile().empty());

        const ConvertResult r = Convert(source, dir.Path("out.jpg"), 13, 11, {.keepIcc = true});
        ASSERT_EQ(r.status, ConvertStatus::Written) << r.detail;
        EXPECT_EQ(ReadBytes(dir.Path("out.jpg")), ExpectedConversionOfPixels(dir, Dwebp(dir, plain), 13, 11, kQuality,
                                                                             " -icc " + dir.Path("profile.icc")));
    }
}

// A file cut inside its picture's data gives the rows libwebp finished, exactly as dwebp decodes
// them from the whole file, then grey; the conversion is written with the damage, or under strict
// refused with nothing written. A file cut before any row is finished fails.
TEST(WebpSource, CutFileGivesItsFinishedRowsThenGrey) {
    TempDir dir;
    const struct {
        const char* name;
        bool alpha;
        const char* options;
    } cases[] = {
        {"lossy.webp", false, "-q 90"},
        {"lossy-alpha.webp", true, "-q 90 -alpha_q 100"},
        {"lossless.webp", true, "-lossless -exact"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = Cwebp(dir, c.name, 300, 200, c.alpha, c.options);
        const Image8 expected = ReadPamOverWhite(Dwebp(dir, whole));
        std::vector<uint8_t> bytes = ReadBytes(whole);
        bytes.resize(bytes.size() * 2 / 3);
        const std::string cut = dir.Path("cut.webp");
        WriteBytes(cut, bytes);

        KeepRows rows;
        const std::optional<JpegDamage> damage = Open(cut)->DecodeRows(rows);
        ASSERT_TRUE(damage.has_value());
        EXPECT_EQ(damage->kind, FileKind::WebP);
        EXPECT_EQ(damage->code, 0);
        EXPECT_EQ(damage->libraryMessage, "the data ends early");
        EXPECT_GT(damage->firstRow, 0);
        EXPECT_LT(damage->firstRow, 200);
        const std::size_t given = static_cast<std::size_t>(damage->firstRow) * 300 * 3;
        EXPECT_TRUE(std::equal(rows.Rgb().begin(), rows.Rgb().begin() + given, expected.samples.begin()));
        EXPECT_TRUE(std::all_of(rows.Rgb().begin() + given, rows.Rgb().end(), [](uint8_t v) { return v == 128; }));
        EXPECT_EQ(rows.RowsDone(), 200);

        const std::string dest = dir.Path("out.jpg");
        ConvertResult r = Convert(cut, dest, 30, 20);
        ASSERT_EQ(r.status, ConvertStatus::Written) << r.detail;
        ASSERT_TRUE(r.damage.has_value());
        EXPECT_EQ(r.damage->firstRow, damage->firstRow);
        fs::remove(dest);
        r = Convert(cut, dest, 30, 20, {.strict = true});
        EXPECT_EQ(r.status, ConvertStatus::SourceUnreadable);
        EXPECT_FALSE(fs::exists(dest));

        bytes.resize(bytes.size() / 20);  // a few rows' worth at the most, and no whole row of a lossless one
        WriteBytes(cut, bytes);
        const FailureFacts failure = ConversionFailure(cut, dest);
        EXPECT_EQ(failure.cause, FailureFacts::Cause::PictureLibrary);
        EXPECT_EQ(failure.words, "the data ends early");
        EXPECT_FALSE(fs::exists(dest));
    }
}

// Files that are no WebP libwebp decodes fail in its words, as WebP failures, whether their fault
// lies in the container (found when opened) or in the bitstream (found when decoded).
TEST(WebpSource, BrokenFilesFailInLibwebpWords) {
    TempDir dir;
    const std::vector<uint8_t> lossless = ReadBytes(Cwebp(dir, "lossless.webp", 37, 29, false, "-lossless"));
    const std::vector<uint8_t> extended = ReadBytes(Cwebp(dir, "extended.webp", 37, 29, true, "-q 80"));
    const auto edited = [](std::vector<uint8_t> bytes, std::size_t at, std::vector<uint8_t> with) {
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    std::vector<uint8_t> garbled = lossless;
    for (std::size_t i = 40; i < garbled.size(); ++i)
        garbled[i] = static_cast<uint8_t>(i * 151);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* words;
    } cases[] = {
        {"only the RIFF header", std::vector<uint8_t>(lossless.begin(), lossless.begin() + 12), "the data ends early"},
        {"RIFF size too small", edited(lossless, 4, {4, 0, 0, 0}), "the RIFF container is too small"},
        {"unknown first chunk", edited(lossless, 12, {'J', 'U', 'N', 'K'}), "no VP8X, VP8 or VP8L chunk first"},
        {"VP8X of 12 bytes", edited(extended, 16, {12, 0, 0, 0}), "a VP8X chunk of the wrong size"},
        {"canvas other than the picture", edited(extended, 24, {40, 0, 0}), "the canvas and the picture differ"},
        {"chunk past the container", edited(lossless, 16, {0xF0, 0xFF, 0, 0}), "runs past the end of the RIFF"},
        {"no VP8L signature", edited(lossless, 20, {0x00}), "bitstream error"},
        {"garbled bitstream", garbled, "bitstream error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("broken.webp");
        WriteBytes(path, c.bytes);
        try {
            KeepRows rows;
            (void)Open(path)->DecodeRows(rows);
            ADD_FAILURE() << "decoded";
        } catch (const JpegFailure& e) {
            EXPECT_EQ(e.Facts().cause, FailureFacts::Cause::PictureLibrary);
            EXPECT_EQ(e.Facts().kind, FileKind::WebP);
            EXPECT_NE(e.Facts().words.find(c.words), std::string::npos) << e.Facts().words;
        }
    }
}

// A small file whose header claims 16383 x 16383 (a lossy or a lossless bitstream, or an
// animation's canvas around a small frame) is refused for its claim before anything is decoded,
// in a child that may take no more than the memory a decode may take without proof.
TEST(WebpSource, ClaimsBeyondTheBytesAreRefusedWithinTheUnprovenMemory) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "data-size limits do not work under AddressSanitizer";
    TempDir dir;
    const std::vector<uint8_t> lossy = ReadBytes(Cwebp(dir, "lossy.webp", 37, 29, false, "-q 80"));
    const std::vector<uint8_t> lossless = ReadBytes(Cwebp(dir, "lossless.webp", 12, 9, false, "-lossless"));
    RunTool("webpmux -frame " + dir.Path("lossy.webp") + " +100 -frame " + dir.Path("lossless.webp") + " +100 -o " +
            dir.Path("anim.webp"));
    std::vector<uint8_t> claimingLossy = lossy, claimingLossless = lossless,
                         claimingCanvas = ReadBytes(dir.Path("anim.webp"));
    ASSERT_EQ(std::string(claimingLossy.begin() + 12, claimingLossy.begin() + 16), "VP8 ");
    claimingLossy[26] = claimingLossy[28] = 0xFF;
    claimingLossy[27] = claimingLossy[29] = 0x3F;
    ASSERT_EQ(std::string(claimingLossless.begin() + 12, claimingLossless.begin() + 16), "VP8L");
    const uint32_t bits = claimingLossless[21] | claimingLossless[22] << 8 | claimingLossless[23] << 16 |
                          static_cast<uint32_t>(claimingLossless[24]) << 24;
    const uint32_t claim = (bits & 0xF0000000u) | 0x3FFEu | 0x3FFEu << 14;  // less one, as stored
    for (int i = 0; i < 4; ++i)
        claimingLossless[21 + i] = static_cast<uint8_t>(claim >> (8 * i));
    ASSERT_EQ(std::string(claimingCanvas.begin() + 12, claimingCanvas.begin() + 16), "VP8X");
    for (int i = 24; i < 30; ++i)
        claimingCanvas[i] = i % 3 == 2 ? 0x00 : (i % 3 == 0 ? 0xFE : 0x3F);  // 16383 - 1 = 0x003FFE
    const struct {
        const char* name;
        const std::vector<uint8_t>& bytes;
    } cases[] = {{"lossy", claimingLossy}, {"lossless", claimingLossless}, {"animation's canvas", claimingCanvas}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 1024u);
        const std::string source = dir.Path("claims.webp"), dest = dir.Path("out.jpg");
        WriteBytes(source, c.bytes);
        {
            const auto refused = [&] { (void)Open(source); };
            EXPECT_THROW(refused(), JpegFailure);
        }
        const ChildEnd end = RunInChild(
            [&] {
                const ConvertResult r = Convert(source, dest, 1920, 1080);
                if (r.status != ConvertStatus::SourceUnreadable || fs::exists(dest)) return 1;
                if (r.facts.cause != FailureFacts::Cause::ClaimTooLarge) return 2;
                return r.facts.numbers[0] == 16383 && r.facts.numbers[1] == 16383 ? 0 : 3;
            },
            {.extraData = claimedsize::kUnprovenMemory});
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, 0) << end.Describe();
    }
}

// DecodeMemory bounds the decode: each coding converts in a child whose data may grow by no more
// than the conversion's estimate and the conversion's fixed needs. And a flat lossless picture, a
// few hundred bytes that cannot prove their size, decodes within the memory that needs no proof.
TEST(WebpSource, DecodesWithinItsMemoryEstimate) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "data-size limits do not work under AddressSanitizer";
    TempDir dir;
    WriteBytes(dir.Path("flat.ppm"), [] {
        const std::string header = "P6\n2300 2300\n255\n";
        std::vector<uint8_t> ppm(header.begin(), header.end());
        for (int i = 0; i < 2300 * 2300; ++i)
            ppm.insert(ppm.end(), {120, 130, 140});
        return ppm;
    }());
    RunTool("cwebp -quiet -lossless " + dir.Path("flat.ppm") + " -o " + dir.Path("flat.webp"));
    const std::string files[] = {
        Cwebp(dir, "lossy.webp", 1500, 1000, false, "-q 80"),
        Cwebp(dir, "lossy-alpha.webp", 1500, 1000, true, "-q 80"),
        Cwebp(dir, "lossless.webp", 1500, 1000, true, "-lossless -z 0"),
        dir.Path("flat.webp"),
    };
    ASSERT_LT(fs::file_size(dir.Path("flat.webp")), 1024u);
    for (const std::string& source : files) {
        SCOPED_TRACE(source);
        const uint64_t estimate = ConversionMemoryEstimate(*Open(source), 300, 200);
        if (source == dir.Path("flat.webp")) {
            EXPECT_LT(Open(source)->DecodeMemory(), claimedsize::kUnprovenMemory);
        }
        const std::string dest = dir.Path("out.jpg");
        fs::remove(dest);
        // The conversion on this thread (no second thread's stack), with a few MiB for the
        // allocator's and libjpeg's own needs.
        const ChildEnd end = RunInChild(
            [&] {
                const ConvertResult r = ConvertJpegFile(source, dest, 300, 200, kQuality, NoThreadToBeHad,
                                                        ConversionOptions{.anyFormat = true});
                return r.status == ConvertStatus::Written && !r.damage ? 0 : 1;
            },
            {.extraData = estimate + 4 * kMiB});
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, 0) << end.Describe();
    }
}

// A lossless bitstream is decoded whole inside libwebp (4 bytes a pixel) besides the decoded
// picture; a lossy one keeps a band of macroblock rows.
TEST(WebpSource, LosslessCountsMoreMemoryThanLossy) {
    TempDir dir;
    const auto lossy = Open(Cwebp(dir, "lossy.webp", 400, 300, false, "-q 80"));
    const auto lossless = Open(Cwebp(dir, "lossless.webp", 400, 300, false, "-lossless"));
    EXPECT_GT(lossy->DecodeMemory(), 400u * 300 * 3);
    EXPECT_GT(lossless->DecodeMemory(), lossy->DecodeMemory() + 400u * 300 * 4);
}

// The sink's stop flag ends the decode with a failure before the picture's end.
TEST(WebpSource, StopFlagEndsTheDecode) {
    TempDir dir;
    for (const char* options : {"-lossless -exact", "-q 95 -alpha_q 100"}) {
        SCOPED_TRACE(options);
        const std::string source = Cwebp(dir, "large.webp", 641, 479, true, options);
        ASSERT_GT(fs::file_size(source), 64 * 1024u + 4096u) << "more than one piece";
        KeepRows rows;
        rows.StopAfter(0);
        EXPECT_THROW((void)Open(source)->DecodeRows(rows), JpegFailure);
        EXPECT_GT(rows.RowsDone(), 0);
        EXPECT_LT(rows.RowsDone(), 479);
    }
}
