// PNG files read through libpng (picture/pngsource.h): every colour type and depth converts byte
// for byte as pngtopam's pixels do through the reference conversion; colours pass as stored and
// a profile is carried when asked; a file cut short gives its rows and a grey rest; a header that
// claims more than the file's bytes can hold is refused before any row, within the memory a
// kilobyte may cost. The PNG files are written here through libpng's own writer.
#include "picture/pngsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <png.h>
#include <sys/resource.h>

#include "convert/convertfile.h"
#include "jpeg/claimedsize.h"
#include "jpeg/jpegfailure.h"
#include "picture/deflatebound.h"
#include "picture/openpicture.h"
#include "tests/support/conversionoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;

// A picture as a PNG stores it: samples below 2^bitDepth (a palette index for a palette picture),
// channel by channel, rows top first.
struct PngPicture {
    uint32_t width = 0, height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint16_t> samples = {};  // none: every sample 0
    std::vector<png_color> palette = {};
    std::vector<png_byte> paletteAlpha = {};       // the palette's tRNS chunk
    std::optional<png_color_16> transparent = {};  // a grey or RGB picture's tRNS chunk
    std::vector<uint8_t> icc = {};
    bool colourChunks = false;  // gAMA (1/1.8) and cHRM, which a reader could correct colours by
    // Chunks of other names (an animation's), before and after the image data.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> before = {}, after = {};
    // Fewer than height: the file is that of a picture of this many rows, whose header then claims
    // `height`: its image data ends early.
    uint32_t rowsWritten = UINT32_MAX;

    int Channels() const {
        switch (colorType) {
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                return 2;
            case PNG_COLOR_TYPE_RGB:
                return 3;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                return 4;
            default:
                return 1;
        }
    }
};

// Row y of the picture as the PNG packs it: samples of less than 8 bits first in the high bits,
// 16-bit samples big-endian.
std::vector<uint8_t> PackedRow(const PngPicture& p, uint32_t y) {
    const std::size_t count = static_cast<std::size_t>(p.width) * p.Channels();
    std::vector<uint8_t> row((count * p.bitDepth + 7) / 8, 0);
    if (p.samples.empty()) return row;
    const uint16_t* in = p.samples.data() + count * y;
    for (std::size_t i = 0; i < count; ++i) {
        if (p.bitDepth == 16) {
            row[2 * i] = static_cast<uint8_t>(in[i] >> 8);
            row[2 * i + 1] = static_cast<uint8_t>(in[i]);
        } else if (p.bitDepth == 8) {
            row[i] = static_cast<uint8_t>(in[i]);
        } else {
            const std::size_t bit = i * p.bitDepth;
            row[bit / 8] |= static_cast<uint8_t>(in[i] << (8 - p.bitDepth - bit % 8));
        }
    }
    return row;
}

// The CRC of a chunk's name and data, as PNG computes it.
uint32_t Crc32(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// libpng's writer is only ever given what it accepts: an error is a fault of the test itself.
[[noreturn]] void WriteFailed(png_structp, png_const_charp message) {
    std::fprintf(stderr, "libpng's writer: %s\n", message);
    std::abort();
}

// Writes the picture through libpng, of any size PNG allows.
void WritePng(const std::string& path, const PngPicture& claimed) {
    PngPicture p = claimed;
    p.height = std::min(claimed.rowsWritten, claimed.height);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colorType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    if (!p.paletteAlpha.empty())
        png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()), nullptr);
    if (p.transparent) png_set_tRNS(png, info, nullptr, 0, &*p.transparent);
    if (!p.icc.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, p.icc.data(),
                     static_cast<png_uint_32>(p.icc.size()));
    if (p.colourChunks) {
        png_set_gAMA(png, info, 1.0 / 1.8);
        png_set_cHRM(png, info, 0.3457, 0.3585, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001);
    }
    std::vector<png_unknown_chunk> chunks;
    for (const auto* list : {&p.before, &p.after})
        for (const auto& [name, data] : *list) {
            png_unknown_chunk chunk{};
            std::snprintf(reinterpret_cast<char*>(chunk.name), sizeof chunk.name, "%s", name.c_str());
            chunk.data = const_cast<png_byte*>(data.data());
            chunk.size = data.size();
            chunk.location = list == &p.before ? PNG_HAVE_IHDR : PNG_AFTER_IDAT;
            chunks.push_back(chunk);
        }
    if (!chunks.empty()) {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, chunks.data(), static_cast<int>(chunks.size()));
    }
    png_write_info(png, info);
    const int passes = p.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < p.height; ++y)
            png_write_row(png, PackedRow(p, y).data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    if (p.height == claimed.height) return;
    // IHDR's height, at 20, and its CRC over its name and data, at 29.
    std::vector<uint8_t> bytes = ReadBytes(path);
    for (int i = 0; i < 4; ++i)
        bytes[20 + i] = static_cast<uint8_t>(claimed.height >> (24 - 8 * i));
    const uint32_t crc = Crc32(bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    WriteBytes(path, bytes);
}

// A picture of every sample value the depth has, in gradients and fine detail that differ by
// channel; alpha from clear to opaque. Palette pictures get a palette of as many colours as their
// indices reach and, when asked, an alpha for each; grey and RGB ones a key colour, in a block at
// the top left, made transparent when asked.
PngPicture VariedPicture(uint32_t width, uint32_t height, int colorType, int bitDepth, bool transparency = false,
                         bool interlaced = false) {
    PngPicture p;
    p.width = width;
    p.height = height;
    p.colorType = colorType;
    p.bitDepth = bitDepth;
    p.interlaced = interlaced;
    const uint32_t levels = 1u << bitDepth;
    const int channels = p.Channels();
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    p.samples.resize(static_cast<std::size_t>(width) * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                uint32_t v;
                if (hasAlpha && c == channels - 1)
                    v = (x + y) % 5 == 0 ? 0 : (x * 7 + y * 3) % 9 == 0 ? levels - 1 : (x * 977 + y * 1999) % levels;
                else
                    v = (x * (levels - 1) / std::max(width - 1, 1u) + y * 40503u * (c + 1) + x * y * 7u) % levels;
                p.samples[(static_cast<std::size_t>(y) * width + x) * channels + c] = static_cast<uint16_t>(v);
            }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (uint32_t i = 0; i < levels; ++i) {
            p.palette.push_back(png_color{static_cast<png_byte>(i * 97), static_cast<png_byte>(255 - i * 31),
                                          static_cast<png_byte>(i * 53 + 7)});
            if (transparency) p.paletteAlpha.push_back(static_cast<png_byte>(i == 0 ? 0 : i == 1 ? 255 : i * 71));
        }
    } else if (!hasAlpha) {
        const uint16_t key[3] = {static_cast<uint16_t>(levels / 3), static_cast<uint16_t>(levels / 2),
                                 static_cast<uint16_t>(levels - 1)};
        for (uint32_t y = 0; y < std::min(height, 4u); ++y)
            for (uint32_t x = 0; x < std::min(width, 5u); ++x)
                for (int c = 0; c < channels; ++c)
                    p.samples[(static_cast<std::size_t>(y) * width + x) * channels + c] = key[c];
        if (transparency) {
            png_color_16 colour{};
            colour.gray = key[0];
            colour.red = key[0];
            colour.green = key[1];
            colour.blue = key[2];
            p.transparent = colour;
        }
    }
    return p;
}

// Noise in 8-bit RGB: data that deflate cannot shrink, so that the image data's bytes follow its
// rows and a cut falls where its share of the rows ends.
PngPicture NoisePicture(uint32_t width, uint32_t height, bool interlaced) {
    PngPicture p{.width = width, .height = height, .interlaced = interlaced};
    p.samples.resize(static_cast<std::size_t>(width) * height * 3);
    uint32_t state = 12345;
    for (uint16_t& s : p.samples) {
        state = state * 1664525u + 1013904223u;
        s = static_cast<uint16_t>(state >> 24);
    }
    return p;
}

// A profile whose header libpng accepts for an RGB picture, `size` bytes in all.
std::vector<uint8_t> RgbIccProfile(std::size_t size) {
    std::vector<uint8_t> profile = TestIccProfile(size);
    const auto put = [&](std::size_t at, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), profile.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const auto u32 = [](uint32_t v) {
        return std::vector<uint8_t>{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                    static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    };
    put(0, u32(static_cast<uint32_t>(size)));
    put(8, u32(0x02100000));  // version 2.1
    put(12, {'m', 'n', 't', 'r'});
    put(16, {'R', 'G', 'B', ' '});
    put(20, {'X', 'Y', 'Z', ' '});
    put(36, {'a', 'c', 's', 'p'});
    put(64, u32(0));                                                                    // perceptual
    put(68, {0x00, 0x00, 0xf6, 0xd6, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xd3, 0x2d});  // D50
    put(128, u32(0));                                                                   // no tags
    return profile;
}

// pngtopam's pixels of a PNG file, as a PAM of 8 or 16 bits a sample (samples of fewer bits
// scaled to 8 by pamdepth, exactly: by 255, 85 or 17).
std::string PngtopamPixels(const TempDir& dir, const std::string& png, const std::string& name, int bitDepth) {
    const std::string pam = dir.Path(name);
    const std::string scale = bitDepth < 8 ? " | pamdepth 255" : "";
    if (RunCommand("pngtopam -alphapam " + ShellQuote(png) + scale + " > " + ShellQuote(pam)) != 0)
        throw std::runtime_error("pngtopam failed on " + png);
    return pam;
}

// pngtopam (netpbm 11.1) leaves the tRNS colour of an RGB picture opaque, although it reads it:
// the PAM file of its pixels with PNG's rule applied, alpha 0 where red, green and blue all equal
// the key's samples.
void WithTransparentKey(const std::string& pam, const png_color_16& key, int bitDepth) {
    std::vector<uint8_t> bytes = ReadBytes(pam);
    const std::string end = "ENDHDR\n";
    const auto at = std::search(bytes.begin(), bytes.end(), end.begin(), end.end());
    ASSERT_NE(at, bytes.end());
    const std::size_t sampleBytes = bitDepth == 16 ? 2 : 1;
    const auto sample = [&](std::size_t i) {
        return sampleBytes == 1 ? bytes[i] : static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
    };
    for (auto i = static_cast<std::size_t>(at - bytes.begin()) + end.size(); i + 4 * sampleBytes <= bytes.size();
         i += 4 * sampleBytes)
        if (sample(i) == key.red && sample(i + sampleBytes) == key.green && sample(i + 2 * sampleBytes) == key.blue)
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(i + 3 * sampleBytes), sampleBytes, 0);
    WriteBytes(pam, bytes);
}

// What the conversion of pixels over white must write with rows from firstRow on grey.
std::vector<uint8_t> ExpectedWithGreyRest(const TempDir& dir, const std::string& pam, long firstRow, int32_t w,
                                          int32_t h, int quality) {
    Image8 pixels = ReadPamOverWhite(pam);
    std::fill(pixels.samples.begin() + firstRow * pixels.width * 3, pixels.samples.end(), 128);
    WritePnm(dir.Path("greyrest.ppm"), pixels);
    return ExpectedConversionOfPixels(dir, dir.Path("greyrest.ppm"), w, h, quality);
}

// Rows as a decode gives them, checked for their order: Begin once, then each row's buffer and
// its end, top first. Rows are kept only when asked (a large picture's would not fit), and which
// are grey is noted. The stop flag is set once row stopAfter is done; heldBytes is what the sink
// says it keeps of a picture.
class RowsSink final : public JpegRowSink {
public:
    explicit RowsSink(bool keepRows = true) : keepRows_(keepRows) {}

    void Begin(int32_t width, int32_t height) override {
        EXPECT_EQ(begun, 0) << "Begin twice";
        ++begun;
        width_ = width;
        height_ = height;
        row_.assign(static_cast<std::size_t>(width) * 3u, 0);
    }
    uint8_t* RowBuffer(int32_t row) override {
        EXPECT_EQ(begun, 1);
        EXPECT_EQ(row, done) << "rows out of order";
        std::fill(row_.begin(), row_.end(), static_cast<uint8_t>(0x5A + row));  // nothing left of the last
        return row_.data();
    }
    void RowDone(int32_t row) override {
        EXPECT_EQ(row, done) << "rows out of order";
        ++done;
        const bool grey = std::all_of(row_.begin(), row_.end(), [](uint8_t v) { return v == 128; });
        if (!grey) lastNotGrey = row;
        if (keepRows_) rows.push_back(row_);
        if (row == stopAfter) stop_ = true;
    }
    const std::atomic<bool>* StopFlag() const override { return &stop_; }
    uint64_t HeldBytes(int32_t width, int32_t height) const override {
        return heldBytes ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3u : 0u;
    }

    int begun = 0;
    int32_t done = 0;
    int32_t lastNotGrey = -1;
    int32_t stopAfter = -1;
    bool heldBytes = false;
    std::vector<std::vector<uint8_t>> rows;

    void StopNow() { stop_ = true; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    bool keepRows_;
    std::atomic<bool> stop_{false};
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> row_;
};

// The whole conversion of a source read by its content.
ConvertResult ConvertPicture(const std::string& source, const std::string& dest, int32_t width, int32_t height,
                             int quality, bool keepIcc = false, bool strict = false) {
    ConversionOptions options;
    options.anyFormat = true;
    options.keepIcc = keepIcc;
    options.strict = strict;
    return ConvertJpegFile(source, dest, width, height, static_cast<uint8_t>(quality), StartThread, options);
}

const char* ColorTypeName(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
            return "grey";
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return "grey+alpha";
        case PNG_COLOR_TYPE_RGB:
            return "RGB";
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return "RGBA";
        default:
            return "palette";
    }
}

}  // namespace

// Every colour type at every depth, with and without tRNS where the type may have it, plain and
// interlaced, at an odd size: the conversion writes what pngtopam's pixels give (16-bit samples
// scaled to round(v·255/65535), alpha over white, then the reference resampling and cjpeg).
TEST(PngSource, EveryColourTypeAndDepthConvertsAsPngtopamDecodes) {
    TempDir dir;
    const struct {
        int colorType;
        int bitDepth;
        bool transparency;
    } cases[] = {
        {PNG_COLOR_TYPE_GRAY, 1, false},       {PNG_COLOR_TYPE_GRAY, 2, false},
        {PNG_COLOR_TYPE_GRAY, 4, false},       {PNG_COLOR_TYPE_GRAY, 8, false},
        {PNG_COLOR_TYPE_GRAY, 16, false},      {PNG_COLOR_TYPE_GRAY, 2, true},
        {PNG_COLOR_TYPE_GRAY, 8, true},        {PNG_COLOR_TYPE_GRAY, 16, true},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
        {PNG_COLOR_TYPE_RGB, 8, false},        {PNG_COLOR_TYPE_RGB, 16, false},
        {PNG_COLOR_TYPE_RGB, 8, true},         {PNG_COLOR_TYPE_RGB, 16, true},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, false},  {PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
        {PNG_COLOR_TYPE_PALETTE, 1, false},    {PNG_COLOR_TYPE_PALETTE, 2, false},
        {PNG_COLOR_TYPE_PALETTE, 4, false},    {PNG_COLOR_TYPE_PALETTE, 8, false},
        {PNG_COLOR_TYPE_PALETTE, 1, true},     {PNG_COLOR_TYPE_PALETTE, 2, true},
        {PNG_COLOR_TYPE_PALETTE, 4, true},     {PNG_COLOR_TYPE_PALETTE, 8, true},
    };
    for (const auto& c : cases)
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(ColorTypeName(c.colorType)) + " " + std::to_string(c.bitDepth) + " bits" +
                         (c.transparency ? ", tRNS" : "") + (interlaced ? ", interlaced" : ""));
            const std::string png = dir.Path("in.png"), out = dir.Path("out.jpg");
            const PngPicture picture = VariedPicture(37, 29, c.colorType, c.bitDepth, c.transparency, interlaced);
            WritePng(png, picture);
            const int quality = 70 + c.bitDepth;
            const ConvertResult r = ConvertPicture(png, out, 13, 11, quality);
            ASSERT_EQ(r.status, ConvertStatus::Written) << r.detail;
            EXPECT_FALSE(r.damage);
            const std::string pam = PngtopamPixels(dir, png, "in.pam", c.bitDepth);
            if (c.colorType == PNG_COLOR_TYPE_RGB && picture.transparent)
                WithTransparentKey(pam, *picture.transparent, c.bitDepth);
            EXPECT_EQ(ReadBytes(out), ExpectedConversionOfPixels(dir, pam, 13, 11, quality));
        }
}

// The format is told by the bytes: a PNG named .jpg converts as a PNG. Colours pass as stored:
// gAMA and cHRM change no byte of the output. A profile is read only when asked, and then
// carried into the output.
TEST(PngSource, ReadByContentWithColoursAsStoredAndTheProfileWhenAsked) {
    TempDir dir;
    const PngPicture plain = VariedPicture(40, 31, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    const std::string png = dir.Path("x.jpg"), out = dir.Path("out.jpg");
    WritePng(png, plain);
    const std::string pam = PngtopamPixels(dir, png, "x.pam", 8);
    const std::vector<uint8_t> expected = ExpectedConversionOfPixels(dir, pam, 17, 12, 85);
    ASSERT_EQ(ConvertPicture(png, out, 17, 12, 85).status, ConvertStatus::Written);
    EXPECT_EQ(ReadBytes(out), expected);

    PngPicture withColourChunks = plain;
    withColourChunks.colourChunks = true;
    WritePng(png, withColourChunks);
    ASSERT_EQ(ConvertPicture(png, out, 17, 12, 85).status, ConvertStatus::Written);
    EXPECT_EQ(ReadBytes(out), expected);

    PngPicture withProfile = plain;
    withProfile.icc = RgbIccProfile(3000);
    WritePng(png, withProfile);
    EXPECT_TRUE(OpenPicture(png, {})->IccProfile().empty());
    EXPECT_EQ(OpenPicture(png, {.readIccProfile = true})->IccProfile(), withProfile.icc);
    ASSERT_EQ(ConvertPicture(png, out, 17, 12, 85).status, ConvertStatus::Written);
    EXPECT_EQ(ReadBytes(out), expected);
    WriteBytes(dir.Path("profile.icc"), withProfile.icc);
    ASSERT_EQ(ConvertPicture(png, out, 17, 12, 85, true).status, ConvertStatus::Written);
    EXPECT_EQ(ReadBytes(out),
              ExpectedConversionOfPixels(dir, pam, 17, 12, 85, " -icc " + ShellQuote(dir.Path("profile.icc"))));
}

// An animated PNG (an acTL chunk before the image data, its frames after) gives its default
// picture, the one in IDAT, and says that it holds more; a plain one does not.
TEST(PngSource, AnAnimationGivesItsDefaultPicture) {
    TempDir dir;
    PngPicture animated = VariedPicture(21, 13, PNG_COLOR_TYPE_RGB, 8);
    const std::string plain = dir.Path("plain.png"), apng = dir.Path("animated.png");
    WritePng(plain, animated);
    animated.before = {{"acTL", {0, 0, 0, 2, 0, 0, 0, 0}},
                       {"fcTL", {0, 0, 0, 0, 0, 0, 0, 21, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0}}};
    animated.after = {{"fcTL", {0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0}},
                      {"fdAT", {0, 0, 0, 2, 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}}};
    WritePng(apng, animated);

    const auto first = OpenPicture(plain, {});
    const auto second = OpenPicture(apng, {});
    EXPECT_FALSE(first->FirstOfSeveral());
    EXPECT_TRUE(second->FirstOfSeveral());
    RowsSink fromPlain, fromAnimation;
    EXPECT_FALSE(first->DecodeRows(fromPlain));
    EXPECT_FALSE(second->DecodeRows(fromAnimation));
    EXPECT_EQ(fromAnimation.rows, fromPlain.rows);
    EXPECT_EQ(fromAnimation.done, 13);
}

// A file cut inside its image data gives the rows it holds and a grey rest, with the damage and
// where it starts. Plain: the rows up to where the cut falls. Interlaced: the rows that every pass
// has finished, which only the last pass (the odd rows) brings down the picture.
TEST(PngSource, ACutFileGivesItsRowsAndAGreyRest) {
    TempDir dir;
    const uint32_t w = 400, h = 120;
    for (const bool interlaced : {false, true}) {
        const std::string full = dir.Path("full.png"), cut = dir.Path("cut.png");
        WritePng(full, NoisePicture(w, h, interlaced));
        RowsSink whole;
        ASSERT_FALSE(OpenPicture(full, {})->DecodeRows(whole));
        const std::vector<uint8_t> bytes = ReadBytes(full);
        long lastFirstRow = -1;
        for (const double share : {0.3, 0.6, 0.9}) {
            SCOPED_TRACE(std::string(interlaced ? "interlaced" : "plain") + ", cut at " + std::to_string(share));
            const auto at = static_cast<std::ptrdiff_t>(static_cast<double>(bytes.size()) * share);
            WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + at));
            RowsSink sink;
            const std::optional<JpegDamage> damage = OpenPicture(cut, {})->DecodeRows(sink);
            ASSERT_TRUE(damage);
            EXPECT_EQ(damage->kind, FileKind::Png);
            EXPECT_EQ(damage->code, 0);
            EXPECT_FALSE(damage->libraryMessage.empty());
            ASSERT_EQ(sink.done, static_cast<int32_t>(h));
            const long firstRow = damage->firstRow;
            ASSERT_LT(firstRow, static_cast<long>(h));
            EXPECT_GT(firstRow, lastFirstRow) << "a later cut keeps more rows";
            lastFirstRow = firstRow;
            for (long y = 0; y < static_cast<long>(h); ++y) {
                if (y < firstRow)
                    ASSERT_EQ(sink.rows[y], whole.rows[y]) << "row " << y;
                else
                    ASSERT_EQ(sink.rows[y], std::vector<uint8_t>(w * 3, 128)) << "row " << y;
            }
            // Noise does not shrink: the rows given follow the bytes kept, to the kilobyte that
            // libpng reads of the image data at a time.
            const double kept = static_cast<double>(at) / static_cast<double>(bytes.size());
            const double expected = interlaced ? (kept < 0.5 ? 0.0 : (kept - 0.5) * 2 * h) : kept * h;
            EXPECT_NEAR(static_cast<double>(firstRow), expected, 3.0);
        }
    }
}

// The conversion of a cut file is written with the grey rest, byte for byte, and reports the
// damage; under strict it is unreadable and nothing is written.
TEST(PngSource, ACutFileConvertsWithItsDamageAndStrictWritesNothing) {
    TempDir dir;
    const std::string full = dir.Path("full.png"), cut = dir.Path("cut.png"), out = dir.Path("out.jpg");
    WritePng(full, NoisePicture(400, 60, false));
    const std::vector<uint8_t> bytes = ReadBytes(full);
    WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));

    const ConvertResult r = ConvertPicture(cut, out, 19, 23, 80);
    ASSERT_EQ(r.status, ConvertStatus::Written) << r.detail;
    ASSERT_TRUE(r.damage);
    EXPECT_EQ(r.damage->kind, FileKind::Png);
    EXPECT_NEAR(static_cast<double>(r.damage->firstRow), 30.0, 3.0);
    const std::string pam = PngtopamPixels(dir, full, "full.pam", 8);
    EXPECT_EQ(ReadBytes(out), ExpectedWithGreyRest(dir, pam, r.damage->firstRow, 19, 23, 80));

    fs::remove(out);
    const ConvertResult strict = ConvertPicture(cut, out, 19, 23, 80, false, true);
    EXPECT_EQ(strict.status, ConvertStatus::SourceUnreadable);
    ASSERT_TRUE(strict.damage);
    EXPECT_EQ(strict.damage->firstRow, r.damage->firstRow);
    EXPECT_FALSE(fs::exists(out));
}

// Files that end or break before their image data, or whose header libpng refuses, fail to open
// with libpng's words, and their conversion is unreadable.
TEST(PngSource, BrokenHeadersFailWithLibpngsWords) {
    TempDir dir;
    const std::string good = dir.Path("good.png");
    WritePng(good, VariedPicture(9, 7, PNG_COLOR_TYPE_PALETTE, 8));
    const std::vector<uint8_t> bytes = ReadBytes(good);
    const auto head = [&](std::size_t n) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + n); };
    // The IHDR chunk: its length and name at 8, its data at 16, its CRC at 29; the PLTE chunk follows.
    std::vector<uint8_t> badCrc = bytes;
    badCrc[30] ^= 0x40;
    std::vector<uint8_t> noPalette = head(33);
    const std::vector<uint8_t> rest(bytes.begin() + 33 + 12 + 256 * 3, bytes.end());
    noPalette.insert(noPalette.end(), rest.begin(), rest.end());

    PngPicture wide{.width = (1u << 20) + 1, .height = 1, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1};
    WritePng(dir.Path("wide.png"), wide);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"the signature alone", head(8)},
        {"cut inside IHDR", head(20)},
        {"cut inside PLTE", head(100)},
        {"IHDR's CRC wrong", badCrc},
        {"palette without PLTE", noPalette},
        {"wider than 2^20", ReadBytes(dir.Path("wide.png"))},
        {"not chunks after the signature",
         [&] {
             std::vector<uint8_t> v = head(8);
             for (int i = 0; i < 40; ++i)
                 v.push_back(static_cast<uint8_t>('!' + i));
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("broken.jpg"), out = dir.Path("out.jpg");
        WriteBytes(path, c.bytes);
        try {
            (void)OpenPicture(path, {});
            ADD_FAILURE() << "opened";
        } catch (const JpegFailure& e) {
            EXPECT_EQ(e.Facts().cause, FailureFacts::Cause::PictureLibrary);
            EXPECT_EQ(e.Facts().kind, FileKind::Png);
            EXPECT_FALSE(e.Facts().words.empty());
            EXPECT_EQ(std::string(e.what()), "PNG: " + e.Facts().words);
        }
        const ConvertResult r = ConvertPicture(path, out, 5, 5, 80);
        EXPECT_EQ(r.status, ConvertStatus::SourceUnreadable);
        EXPECT_EQ(r.facts.kind, FileKind::Png);
        EXPECT_FALSE(fs::exists(out));
    }
    // The widest picture read is 2^20 pixels.
    wide.width = 1u << 20;
    WritePng(dir.Path("wide.png"), wide);
    RowsSink sink(false);
    EXPECT_FALSE(OpenPicture(dir.Path("wide.png"), {})->DecodeRows(sink));
    EXPECT_EQ(sink.Width(), 1 << 20);
}

// The memory a decode takes: a plain picture's follows its width alone, an interlaced one's
// holds the whole picture, which libpng fills pass by pass.
TEST(PngSource, DecodeMemoryHoldsOnlyAnInterlacedPicture) {
    TempDir dir;
    uint64_t memory[2][2] = {};
    for (const bool interlaced : {false, true})
        for (const uint32_t h : {400u, 1600u}) {
            const std::string path = dir.Path("noise.png");
            WritePng(path, NoisePicture(100, h, interlaced));
            ASSERT_GT(fs::file_size(path), 64u * 1024u) << "a file larger than the read buffer";
            memory[interlaced][h == 1600u] = OpenPicture(path, {})->DecodeMemory();
        }
    EXPECT_EQ(memory[0][1], memory[0][0]);
    EXPECT_GE(memory[1][1] - memory[1][0], uint64_t{100} * 1200 * 3);
    EXPECT_GE(memory[1][0] - memory[0][0], uint64_t{100} * 400 * 3);
    EXPECT_LT(memory[0][0], uint64_t{256} * 1024);
}

// The sink's stop flag ends a decode between rows with a failure, plain or interlaced.
TEST(PngSource, TheStopFlagEndsTheDecode) {
    TempDir dir;
    const std::string path = dir.Path("in.png");
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        WritePng(path, VariedPicture(30, 20, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, interlaced));
        RowsSink stoppedAtOnce, stoppedLater;
        stoppedAtOnce.StopNow();
        stoppedLater.stopAfter = 5;
        EXPECT_THROW((void)OpenPicture(path, {})->DecodeRows(stoppedAtOnce), JpegFailure);
        EXPECT_EQ(stoppedAtOnce.done, 0);
        EXPECT_THROW((void)OpenPicture(path, {})->DecodeRows(stoppedLater), JpegFailure);
        EXPECT_EQ(stoppedLater.done, 6);
    }
}

// The image data a header claims: a filter byte and the packed samples of every row, of every pass
// that has columns and rows when interlaced; against 1032 bytes inflated from each byte of the file.
TEST(PngSource, TheClaimedImageDataIsCountedPassByPass) {
    const struct {
        uint64_t width, height, bits;
        bool interlaced;
        uint64_t bytes;
    } cases[] = {
        {37, 29, 24, false, 29 * (1 + 37 * 3)},
        {8, 8, 8, false, 8 * 9},
        {8, 8, 8, true, 64 + 15},  // 15 rows over the seven passes
        {1, 1, 1, true, 2},        // the first pass alone
        {3, 2, 1, true, 8},        // passes 1, 4, 6 and 7, each one row of one byte
        {1u << 20, 1u << 20, 64, false, (uint64_t{1} << 20) * (1 + (uint64_t{1} << 23))},
        {uint64_t{1} << 40, uint64_t{1} << 40, 64, false, UINT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deflatebound::PngImageDataBytes(c.width, c.height, c.bits, c.interlaced), c.bytes)
            << c.width << " x " << c.height << ", " << c.bits << " bits" << (c.interlaced ? ", interlaced" : "");
    EXPECT_TRUE(deflatebound::CanHold(1032 * 100 + 1031, 100));
    EXPECT_FALSE(deflatebound::CanHold(1032 * 101, 100));
    EXPECT_EQ(deflatebound::MostInflated(UINT64_MAX / 1000), UINT64_MAX);
}

// A header that claims more image data than the file's bytes can inflate to is refused before any
// row when the decode would pass 2^26 pixels or 64 MiB (what the sink keeps counted); one within
// both decodes to a grey rest, and a whole file is never refused however large its picture.
TEST(PngSource, ClaimsTheBytesCannotHoldAreRefusedBeforeAnyRow) {
    TempDir dir;
    const auto claim = [](uint32_t w, uint32_t h, int colorType, int bitDepth, bool interlaced, uint32_t rows) {
        return PngPicture{.width = w,
                          .height = h,
                          .colorType = colorType,
                          .bitDepth = bitDepth,
                          .interlaced = interlaced,
                          .rowsWritten = rows};
    };
    const struct {
        const char* name;
        PngPicture picture;
        bool sinkHoldsThePicture;
        bool refused;
    } cases[] = {
        {"30000 x 30000 RGB", claim(30000, 30000, PNG_COLOR_TYPE_RGB, 8, false, 2), false, true},
        {"4500 x 4500 RGBA 16 bits interlaced: 81 MB whole", claim(4500, 4500, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 2),
         false, true},
        {"5000 x 5000 grey 1 bit, kept whole by the sink", claim(5000, 5000, PNG_COLOR_TYPE_GRAY, 1, false, 2), true,
         true},
        {"5000 x 5000 grey 1 bit", claim(5000, 5000, PNG_COLOR_TYPE_GRAY, 1, false, 2), false, false},
        {"8200 x 8200 grey 1 bit, whole", claim(8200, 8200, PNG_COLOR_TYPE_GRAY, 1, false, UINT32_MAX), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("claim.png");
        WritePng(path, c.picture);
        const uint64_t bytes = fs::file_size(path);
        const auto source = OpenPicture(path, {});
        RowsSink sink(false);
        sink.heldBytes = c.sinkHoldsThePicture;
        if (c.refused) {
            try {
                (void)source->DecodeRows(sink);
                ADD_FAILURE() << "decoded";
            } catch (const JpegFailure& e) {
                EXPECT_EQ(e.Facts().cause, FailureFacts::Cause::ClaimTooLarge);
                EXPECT_EQ(std::string(e.what()), claimedsize::RefusalText(c.picture.width, c.picture.height, bytes));
                EXPECT_EQ(e.Facts().numbers[2], bytes);
            }
            EXPECT_EQ(sink.begun, 0);
            continue;
        }
        const std::optional<JpegDamage> damage = source->DecodeRows(sink);
        EXPECT_EQ(sink.done, static_cast<int32_t>(c.picture.height));
        if (c.picture.rowsWritten == UINT32_MAX) {
            EXPECT_FALSE(damage);
            EXPECT_GT(uint64_t{c.picture.width} * c.picture.height, claimedsize::kUnprovenPixels);
        } else {
            ASSERT_TRUE(damage);
            EXPECT_EQ(damage->firstRow, 2);
            EXPECT_EQ(sink.lastNotGrey, 1);
        }
    }
}

// A file of a kilobyte costs a conversion no more than 64 MiB: its claim of 30000 x 30000 is
// refused, a claim within the rules decodes to a grey rest, and a profile that claims 48 MiB is
// not taken.
TEST(PngSource, AKilobyteCostsNoMoreThan64MiB) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "data-size limits do not work under AddressSanitizer";
    TempDir dir;
    const struct {
        const char* name;
        PngPicture picture;
        ConvertStatus status;  // Written, or SourceUnreadable for a refused claim
    } cases[] = {
        {"30000 x 30000 RGB",
         PngPicture{.width = 30000, .height = 30000, .colorType = PNG_COLOR_TYPE_RGB, .rowsWritten = 2},
         ConvertStatus::SourceUnreadable},
        {"30000 x 30000 RGBA 16 bits interlaced",
         PngPicture{.width = 30000,
                    .height = 30000,
                    .colorType = PNG_COLOR_TYPE_RGB_ALPHA,
                    .bitDepth = 16,
                    .interlaced = true,
                    .rowsWritten = 1},
         ConvertStatus::SourceUnreadable},
        {"8000 x 8000 grey 1 bit",
         PngPicture{.width = 8000, .height = 8000, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1, .rowsWritten = 2},
         ConvertStatus::Written},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("bomb.png"), out = dir.Path("out.jpg");
        WritePng(path, c.picture);
        ASSERT_LE(fs::file_size(path), 1024u);
        const ChildEnd end = RunInChild(
            [&] {
                try {
                    const ConvertResult r = ConvertPicture(path, out, 1920, 1080, 80);
                    return r.status == ConvertStatus::Written && r.damage ? 0 : 1;
                } catch (const JpegFailure& e) {
                    return e.Facts().cause == FailureFacts::Cause::ClaimTooLarge && !fs::exists(out) ? 2 : 3;
                }
            },
            {.extraData = 64 * kMiB});
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, c.status == ConvertStatus::Written ? 0 : 2) << end.Describe();
    }

    // An iCCP chunk whose profile header claims 48 MiB, in a stored deflate block cut after it.
    std::vector<uint8_t> header = RgbIccProfile(132);
    header[0] = 0x03;
    header[1] = 0x00;
    header[2] = 0x00;
    header[3] = 0x00;
    std::vector<uint8_t> chunk = {'p', 0, 0, 0x78, 0x01, 0x00, 0x84, 0x00, 0x7b, 0xff};
    chunk.insert(chunk.end(), header.begin(), header.end());
    PngPicture withClaim = VariedPicture(20, 20, PNG_COLOR_TYPE_RGB, 8);
    withClaim.before = {{"iCCP", chunk}};
    const std::string path = dir.Path("profile.png");
    WritePng(path, withClaim);
    ASSERT_LE(fs::file_size(path), 2048u);
    const ChildEnd opened = RunInChild([&] {
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        const auto source = OpenPicture(path, {.readIccProfile = true});
        ::getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is in KiB.
        return source->IccProfile().empty() && after.ru_maxrss - before.ru_maxrss < 8 * 1024 ? 0 : 1;
    });
    ASSERT_TRUE(opened.exited) << opened.Describe();
    EXPECT_EQ(opened.code, 0);
}
