// The HEIF and AVIF reader against libheif's own tools: files made by heif-enc (or by libheif's
// encoder, for what heif-enc has no option for) convert to exactly what heif-convert's decode
// gives through the reference conversion; the container's transformations come out upright; the
// profile is carried when asked; files cut short, stopped decodes and files whose boxes claim
// more than their bytes can describe fail clearly, and nothing is written.
#include "picture/heifsource.h"
#include "picture/heifclaims.h"

#include <gtest/gtest.h>

#include <libheif/heif.h>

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

// A test picture of width x height, with an alpha channel of its own pattern when asked, as a
// truecolour PNG written by pamtopng (a palette PNG would make heif-enc code a grey picture).
std::string WritePng(const TempDir& dir, const std::string& name, int width, int height, bool alpha, int seed) {
    const Image8 rgb = TestPicture(width, height, seed);
    const Image8 mask = TestPicture(width, height, seed + 100);
    std::string pam = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH " +
                      (alpha ? "4" : "3") + "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    for (int i = 0; i < width * height; ++i) {
        pam.append(reinterpret_cast<const char*>(&rgb.samples[static_cast<std::size_t>(i) * 3]), 3);
        if (alpha) pam += static_cast<char>(mask.samples[static_cast<std::size_t>(i) * 3]);
    }
    const std::string pamPath = dir.Path(name + ".pam"), png = dir.Path(name + ".png");
    WriteText(pamPath, pam);
    if (RunCommand("pamtopng " + ShellQuote(pamPath) + " > " + ShellQuote(png)) != 0)
        throw std::runtime_error("pamtopng failed");
    return png;
}

// heif-enc's encoding of the PNGs (the first one primary) into dir/name.
std::string HeifEnc(const TempDir& dir, const std::vector<std::string>& pngs, const std::string& options,
                    const std::string& name) {
    std::string command = "heif-enc " + options + " -o " + ShellQuote(dir.Path(name));
    for (const std::string& png : pngs)
        command += " " + ShellQuote(png);
    if (RunCommand(command + " > /dev/null 2>&1") != 0) throw std::runtime_error("heif-enc failed: " + command);
    return dir.Path(name);
}

// The conversion that heif-convert's decode of the file's primary image gives (its PNG read by
// pngtopam, alpha kept); `decoded` names heif-convert's output when the file holds several
// images and it numbers them.
std::vector<uint8_t> Oracle(const TempDir& dir, const std::string& heif, int32_t width, int32_t height, int quality,
                            const std::string& extra = "", const std::string& decoded = "decoded.png") {
    const std::string png = dir.Path("decoded.png"), pam = dir.Path("decoded.pam");
    if (RunCommand("heif-convert --quiet " + ShellQuote(heif) + " " + ShellQuote(png) + " > /dev/null 2>&1") != 0)
        throw std::runtime_error("heif-convert failed on " + heif);
    if (RunCommand("pngtopam -alphapam " + ShellQuote(dir.Path(decoded)) + " > " + ShellQuote(pam)) != 0)
        throw std::runtime_error("pngtopam failed");
    return ExpectedConversionOfPixels(dir, pam, width, height, quality, extra);
}

ConversionOptions AnyFormat(bool keepIcc = false, bool strict = false) {
    ConversionOptions options;
    options.anyFormat = true;
    options.keepIcc = keepIcc;
    options.strict = strict;
    return options;
}

// The whole conversion of a source read by its content.
ConvertResult Convert(const std::string& source, const std::string& dest, int32_t width, int32_t height, int quality,
                      const ConversionOptions& options = AnyFormat()) {
    return ConvertJpegFile(source, dest, width, height, static_cast<uint8_t>(quality), StartThread, options);
}

struct HeifDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
    void operator()(heif_image* i) const { heif_image_release(i); }
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

// A HEIC made by libheif's own encoder, for what heif-enc has no option for: the container's
// transformations for `orientation` (irot and imir boxes) and a colour profile.
std::string EncodeWithLibheif(const TempDir& dir, const std::string& name, const Image8& rgb, int orientation,
                              const std::vector<uint8_t>& profile = {}) {
    heif_image* raw = nullptr;
    if (heif_image_create(rgb.width, rgb.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw).code != 0)
        throw std::runtime_error("heif_image_create failed");
    std::unique_ptr<heif_image, HeifDeleter> image(raw);
    heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width, rgb.height, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height; ++y)
        std::memcpy(plane + static_cast<std::size_t>(y) * stride,
                    &rgb.samples[static_cast<std::size_t>(y) * rgb.width * 3], static_cast<std::size_t>(rgb.width) * 3);
    if (!profile.empty()) heif_image_set_raw_color_profile(image.get(), "prof", profile.data(), profile.size());
    std::unique_ptr<heif_context, HeifDeleter> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != 0)
        throw std::runtime_error("no HEVC encoder");
    std::unique_ptr<heif_encoder, HeifDeleter> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), 60);
    std::unique_ptr<heif_encoding_options, HeifDeleter> options(heif_encoding_options_alloc());
    options->image_orientation = static_cast<heif_orientation>(orientation);
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), nullptr).code != 0)
        throw std::runtime_error("heif_context_encode_image failed");
    if (heif_context_write_to_file(context.get(), dir.Path(name).c_str()).code != 0)
        throw std::runtime_error("heif_context_write_to_file failed");
    return dir.Path(name);
}

uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// The offsets of the contents of every box of `type` in the file's meta box, in file order: a
// small box walker for editing what the boxes claim.
std::vector<std::size_t> BoxContents(const std::vector<uint8_t>& file, const char* type) {
    std::vector<std::size_t> found;
    const auto walk = [&](const auto& self, std::size_t at, std::size_t end) -> void {
        while (at + 8 <= end) {
            const std::size_t size = Get32(file, at);
            if (size < 8 || at + size > end) return;
            const std::string name(reinterpret_cast<const char*>(&file[at + 4]), 4);
            const std::size_t content = at + 8;
            if (name == type) found.push_back(content);
            if (name == "meta") self(self, content + 4, at + size);
            if (name == "iprp" || name == "ipco") self(self, content, at + size);
            at += size;
        }
    };
    walk(walk, 0, file.size());
    return found;
}

// The file with every ispe of its meta box claiming width x height (`which` of them only, when
// not negative).
std::vector<uint8_t> WithStatedSize(std::vector<uint8_t> file, uint32_t width, uint32_t height, int which = -1) {
    const std::vector<std::size_t> ispe = BoxContents(file, "ispe");
    for (std::size_t i = 0; i < ispe.size(); ++i) {
        if (which >= 0 && static_cast<int>(i) != which) continue;
        Put32(file, ispe[i] + 4, width);
        Put32(file, ispe[i] + 8, height);
    }
    return file;
}

// heif-enc's HEIC of a 40 x 24 picture: a grid (item 2) of one 64 x 64 tile (item 1) whose data
// (in the idat box) gives a canvas of 16-bit sizes, as heif-enc crops to sizes other than the
// coding blocks'.
std::vector<uint8_t> SmallGridHeic(const TempDir& dir) {
    const std::vector<uint8_t> file =
        ReadBytes(HeifEnc(dir, {WritePng(dir, "small", 40, 24, false, 5)}, "-q 30", "grid.heic"));
    const std::vector<std::size_t> idat = BoxContents(file, "idat");
    if (idat.size() != 1 || Get32(file, idat[0] - 8) != 16 || file[idat[0] + 1] != 0)
        throw std::runtime_error("heif-enc no longer writes a grid of 16-bit sizes");
    return file;
}

// The grid's canvas made width x height.
std::vector<uint8_t> WithCanvas(std::vector<uint8_t> file, uint16_t width, uint16_t height) {
    const std::size_t idat = BoxContents(file, "idat").at(0);
    Put16(file, idat + 4, width);
    Put16(file, idat + 6, height);
    return file;
}

// The grid's reference to its tile made a reference to itself.
std::vector<uint8_t> WithGridOfItself(std::vector<uint8_t> file) {
    const std::vector<std::size_t> iref = BoxContents(file, "iref");
    const std::size_t dimg = iref.at(0) + 4;
    if (std::string(reinterpret_cast<const char*>(&file[dimg + 4]), 4) != "dimg")
        throw std::runtime_error("no dimg reference");
    file[dimg + 8 + 4 + 1] = file[dimg + 8 + 1];  // the first input is the grid's own ID
    return file;
}

// TestIccProfile with a header that libpng accepts (its size, 'acsp', an RGB monitor profile
// over XYZ, the D50 illuminant, no tags), so that heif-convert can write it into its PNG.
std::vector<uint8_t> PngWorthyProfile(std::size_t size) {
    std::vector<uint8_t> profile = TestIccProfile(size);
    std::fill(profile.begin(), profile.begin() + 132, 0);
    Put32(profile, 0, static_cast<uint32_t>(size));
    profile[8] = 4;
    profile[9] = 0x20;
    std::memcpy(&profile[12], "mntrRGB XYZ ", 12);
    std::memcpy(&profile[36], "acsp", 4);
    const uint8_t d50[12] = {0, 0, 0xf6, 0xd6, 0, 1, 0, 0, 0, 0, 0xd3, 0x2d};
    std::memcpy(&profile[68], d50, sizeof d50);
    return profile;
}

// Collects what a decode hands over, with a stop flag set before it starts.
class StoppedSink final : public JpegRowSink {
public:
    void Begin(int32_t, int32_t) override { began = true; }
    uint8_t* RowBuffer(int32_t) override { return row; }
    void RowDone(int32_t) override {}
    const std::atomic<bool>* StopFlag() const override { return &stop; }

    std::atomic<bool> stop{true};
    bool began = false;
    uint8_t row[64 * 3] = {};
};

}  // namespace

// Files of both formats, with and without alpha, lossy and lossless, of odd sizes and of several
// coding blocks, convert to the very bytes of heif-convert's decode through the reference
// conversion.
TEST(HeifSource, ConvertsAsHeifConvertDecodes) {
    TempDir dir;
    const std::string lossless = "-L -p chroma=444 --matrix_coefficients=0";
    const struct {
        const char* name;
        int width, height;
        bool alpha;
        std::string options;
        const char* file;
        FileKind kind;
        int targetWidth, targetHeight;
    } cases[] = {
        {"HEIC", 37, 29, false, "-q 50", "a.heic", FileKind::Heif, 13, 11},
        {"HEIC with alpha", 37, 29, true, "-q 50", "a.heic", FileKind::Heif, 13, 11},
        {"HEIC lossless", 37, 29, false, lossless, "a.heic", FileKind::Heif, 13, 11},
        {"HEIC of several blocks", 301, 203, true, "-q 80", "a.heic", FileKind::Heif, 120, 81},
        {"AVIF", 37, 29, false, "-q 50", "a.avif", FileKind::Avif, 13, 11},
        {"AVIF with alpha", 37, 29, true, "-q 50", "a.avif", FileKind::Avif, 13, 11},
        {"AVIF lossless", 37, 29, true, lossless, "a.avif", FileKind::Avif, 13, 11},
        {"AVIF of several blocks", 301, 203, false, "-q 70", "a.avif", FileKind::Avif, 120, 81},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = HeifEnc(dir, {WritePng(dir, "p", c.width, c.height, c.alpha, 7)}, c.options, c.file);
        const auto opened = OpenPicture(source, {});
        EXPECT_EQ(opened->Width(), c.width);
        EXPECT_EQ(opened->Height(), c.height);
        EXPECT_EQ(opened->Orientation(), 1);
        EXPECT_FALSE(opened->FirstOfSeveral());
        EXPECT_FALSE(opened->Progressive());
        EXPECT_GE(opened->DecodeMemory(), static_cast<uint64_t>(c.width) * c.height * (c.alpha ? 8 : 6));
        const std::string out = dir.Path("out.jpg");
        const ConvertResult r = Convert(source, out, c.targetWidth, c.targetHeight, 80);
        ASSERT_EQ(r.status, ConvertStatus::Written) << r.detail;
        EXPECT_FALSE(r.damage);
        EXPECT_EQ(ReadBytes(out), Oracle(dir, source, c.targetWidth, c.targetHeight, 80));
    }
}

// irot and imir boxes are applied as libheif and heif-convert apply them: the size is the upright
// one, the orientation left to put right is 1, and the pixels are heif-convert's.
TEST(HeifSource, ContainerTransformationsComeOutUpright) {
    TempDir dir;
    const Image8 picture = TestPicture(40, 24, 11);
    for (const int orientation : {2, 3, 5, 6, 8}) {
        SCOPED_TRACE(orientation);
        const std::string source = EncodeWithLibheif(dir, "turned.heic", picture, orientation);
        const bool swapped = orientation >= 5;
        const auto opened = OpenPicture(source, {.readOrientation = true});
        EXPECT_EQ(opened->Width(), swapped ? 24 : 40);
        EXPECT_EQ(opened->Height(), swapped ? 40 : 24);
        EXPECT_EQ(opened->Orientation(), 1);
        const int32_t w = swapped ? 9 : 15, h = swapped ? 15 : 9;
        const std::string out = dir.Path("out.jpg");
        ConversionOptions options = AnyFormat();
        options.autoOrient = true;
        ASSERT_EQ(Convert(source, out, w, h, 85, options).status, ConvertStatus::Written);
        EXPECT_EQ(ReadBytes(out), Oracle(dir, source, w, h, 85));
        // The transformation is there to apply: the stored picture converts otherwise.
        const std::string plain = EncodeWithLibheif(dir, "plain.heic", picture, 1);
        if (!swapped) {
            EXPECT_NE(Oracle(dir, plain, w, h, 85), ReadBytes(out));
        }
    }
}

// The colour profile is carried byte for byte when asked, and not read otherwise.
TEST(HeifSource, KeepsTheColourProfileWhenAsked) {
    TempDir dir;
    const std::vector<uint8_t> profile = PngWorthyProfile(3000);
    const std::string profilePath = dir.Path("profile.icc");
    WriteBytes(profilePath, profile);
    const std::string source = EncodeWithLibheif(dir, "profiled.heic", TestPicture(33, 21, 3), 1, profile);
    EXPECT_EQ(OpenPicture(source, {.readIccProfile = true})->IccProfile(), profile);
    EXPECT_TRUE(OpenPicture(source, {})->IccProfile().empty());

    const std::string out = dir.Path("out.jpg");
    ASSERT_EQ(Convert(source, out, 20, 12, 75, AnyFormat(true)).status, ConvertStatus::Written);
    EXPECT_EQ(ReadBytes(out), Oracle(dir, source, 20, 12, 75, " -icc " + ShellQuote(profilePath)));
    ASSERT_EQ(Convert(source, out, 20, 12, 75).status, ConvertStatus::Written);
    EXPECT_EQ(ReadBytes(out), Oracle(dir, source, 20, 12, 75));
}

// A file is read by its content: a HEIC named .jpg and an AVIF named .png convert as themselves.
TEST(HeifSource, ReadByContentWhateverItsName) {
    TempDir dir;
    const std::string png = WritePng(dir, "p", 30, 20, false, 9);
    for (const char* name : {"x.jpg", "y.png"}) {
        SCOPED_TRACE(name);
        const std::string made = HeifEnc(dir, {png}, std::string(name) == "x.jpg" ? "-q 60" : "-A -q 60", "made");
        const std::string source = dir.Path(name);
        fs::rename(made, source);
        const std::string out = dir.Path("out.jpg");
        ASSERT_EQ(Convert(source, out, 15, 10, 80).status, ConvertStatus::Written);
        EXPECT_EQ(ReadBytes(out), Oracle(dir, source, 15, 10, 80));
    }
}

// A file of several images converts its primary one and says there were others.
TEST(HeifSource, SeveralImagesConvertThePrimaryOne) {
    TempDir dir;
    const std::string source =
        HeifEnc(dir, {WritePng(dir, "first", 30, 20, false, 1), WritePng(dir, "second", 44, 30, false, 2)}, "-q 60",
                "two.heic");
    const auto opened = OpenPicture(source, {});
    EXPECT_TRUE(opened->FirstOfSeveral());
    EXPECT_EQ(opened->Width(), 30);
    const std::string out = dir.Path("out.jpg");
    ASSERT_EQ(Convert(source, out, 15, 10, 80).status, ConvertStatus::Written);
    EXPECT_EQ(ReadBytes(out), Oracle(dir, source, 15, 10, 80, "", "decoded-1.png"));

    const std::string single = HeifEnc(dir, {WritePng(dir, "only", 30, 20, false, 1)}, "-q 60", "one.heic");
    EXPECT_FALSE(OpenPicture(single, {})->FirstOfSeveral());
}

// libheif gives no part of a picture whose data is cut off: the file fails, in words that say it
// ends early, whether strict or not, and nothing is written.
TEST(HeifSource, FileCutShortFailsAsDamaged) {
    TempDir dir;
    const std::string png = WritePng(dir, "p", 64, 48, true, 4);
    for (const char* name : {"whole.heic", "whole.avif"}) {
        const std::vector<uint8_t> whole = ReadBytes(HeifEnc(dir, {png}, "-q 70", name));
        const FileKind kind = std::string(name).ends_with("avif") ? FileKind::Avif : FileKind::Heif;
        for (const std::size_t cut : {whole.size() - 1, whole.size() * 3 / 4, whole.size() / 3}) {
            for (const bool strict : {false, true}) {
                SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(cut) + (strict ? ", strict" : ""));
                const std::string source = dir.Path("cut.heic"), out = dir.Path("out.jpg");
                WriteBytes(source, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
                const ConvertResult r = Convert(source, out, 16, 12, 80, AnyFormat(false, strict));
                EXPECT_EQ(r.status, ConvertStatus::SourceUnreadable);
                EXPECT_EQ(r.facts.cause, FailureFacts::Cause::PictureLibrary);
                EXPECT_EQ(r.facts.kind, kind);
                EXPECT_NE(r.facts.words.find("cut short"), std::string::npos) << r.facts.words;
                EXPECT_FALSE(fs::exists(out));
            }
        }
    }
}

// A sink's stop flag, set before the decode, ends it with a failure before any row.
TEST(HeifSource, StopFlagEndsTheDecode) {
    TempDir dir;
    const std::string source = HeifEnc(dir, {WritePng(dir, "p", 40, 30, false, 2)}, "-q 50", "a.heic");
    const auto opened = OpenPicture(source, {});
    StoppedSink sink;
    try {
        (void)opened->DecodeRows(sink);
        ADD_FAILURE() << "decoded";
    } catch (const JpegFailure& e) {
        EXPECT_EQ(e.Facts().cause, FailureFacts::Cause::PictureLibrary);
    }
    EXPECT_FALSE(sink.began);
}

// Files whose boxes claim more decoding than their few bytes can describe are refused before
// libheif decodes anything, within 64 MiB of data: a stated size of 30000 x 30000 (1 KB files of
// both formats), a grid's canvas of 16000 x 16000 under a stated 40 x 24 (which libheif 1.15
// allocates: 1.5 GB from 550 bytes), and a tile stated at 16000 x 16000 in a 40 x 24 grid. A grid
// made of itself fails, naming the loop.
TEST(HeifSource, ClaimsBeyondTheFilesBytesAreRefused) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "data-size limits do not work under AddressSanitizer";
    TempDir dir;
    const std::vector<uint8_t> grid = SmallGridHeic(dir);
    const std::vector<uint8_t> avif =
        ReadBytes(HeifEnc(dir, {WritePng(dir, "small", 40, 24, false, 5)}, "-q 30", "small.avif"));
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        FailureFacts::Cause cause;
        const char* words;
    } cases[] = {
        {"HEIC stated at 30000 x 30000", WithCanvas(WithStatedSize(grid, 30000, 30000), 30000, 30000),
         FailureFacts::Cause::ClaimTooLarge, ""},
        {"AVIF stated at 30000 x 30000", WithStatedSize(avif, 30000, 30000), FailureFacts::Cause::ClaimTooLarge, ""},
        {"grid canvas of 16000 x 16000", WithCanvas(grid, 16000, 16000), FailureFacts::Cause::ClaimTooLarge, ""},
        {"tile stated at 16000 x 16000", WithStatedSize(grid, 16000, 16000, 0), FailureFacts::Cause::ClaimTooLarge, ""},
        {"grid made of itself", WithGridOfItself(grid), FailureFacts::Cause::PictureLibrary, "derives from itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 1024u);
        const std::string source = dir.Path("hostile.heic"), dest = dir.Path("out.jpg");
        WriteBytes(source, c.bytes);
        const ChildEnd end = RunInChild(
            [&] {
                const ConvertResult r = Convert(source, dest, 40, 24, 80);
                if (r.status != ConvertStatus::SourceUnreadable || fs::exists(dest)) return 1;
                if (r.facts.cause != c.cause) return 2;
                return r.detail.find(c.words) == std::string::npos ? 3 : 0;
            },
            {.extraData = 64 * kMiB, .processorSeconds = 30});
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, 0) << "1: converted or another status, 2: another cause, 3: other words";
    }
}

namespace {

// The rule itself, at its edges: a decode above 64 MiB needs a file that its pictures' coding
// can describe, and a byte of file for every 64 KiB of memory, so that no file of N KB makes a
// decode take more than N x 64 MiB.
TEST(HeifClaims, MemoryFollowsTheFilesBytes) {
    constexpr uint64_t MiB = uint64_t{1} << 20;
    const struct {
        const char* what;
        uint64_t memory, pixels, leastBytes, fileBytes;
        bool refused;
    } cases[] = {
        {"a small decode, whatever the file", 64 * MiB, 1000, 5000, 10, false},
        {"a phone's 12 MP photo of 2 MB", 160 * MiB, 12'000'000, 400, 2'000'000, false},
        {"1 KB whose coding could describe it, but 65 MiB of decode", 65 * MiB, 3'000'000, 100, 1024, true},
        {"1 KB within 64 MiB", 64 * MiB, 3'000'000, 100, 1024, false},
        {"2 KB may take 128 MiB", 128 * MiB, 6'000'000, 200, 2048, false},
        {"more pixels than 2^26 its bytes cannot describe", 60 * MiB, (uint64_t{1} << 26) + 1, 5000, 4999, true},
        {"more pixels than 2^26 that its bytes describe", 60 * MiB, (uint64_t{1} << 26) + 1, 5000, 5000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(heifclaims::Refused(c.memory, c.pixels, c.leastBytes, c.fileBytes), c.refused) << c.what;
}

}  // namespace
