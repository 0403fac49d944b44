// TJPEGImage against the cjpeg/djpeg oracles of the same libjpeg, the written segment
// layout, and every failure with its text.
#include "jpeg/jpegimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

std::string JpegErrorText(int code) { return std::string("JPEG エラー #") + std::to_string(code); }

// The JpegFailure that step throws; when it throws none, a test failure and an empty failure.
template <typename Step>
JpegFailure FailureOf(Step&& step) {
    try {
        step();
    } catch (const JpegFailure& e) {
        return e;
    }
    ADD_FAILURE() << "no failure";
    return JpegFailure("", FailureFacts{.cause = FailureFacts::Cause::Other, .code = -2});
}

std::string Text(const JpegFailure& e) { return e.what(); }

// Decodes through TJPEGImage and returns the 32-bit rows, top first.
std::vector<uint32_t> DecodeWords(TJPEGImage& image) {
    image.DecodeJpeg();
    std::vector<uint32_t> words(static_cast<std::size_t>(image.Width()) * image.Height());
    for (int32_t r = 0; r < image.Height(); ++r)
        image.CopyRow32(r, words.data() + static_cast<std::size_t>(r) * image.Width());
    return words;
}

std::vector<uint32_t> LoadAndDecode(const std::string& path) {
    TJPEGImage image;
    image.LoadJpegFile(path);
    return DecodeWords(image);
}

// Encodes pixels through TJPEGImage into dir/name and returns the file's bytes.
std::vector<uint8_t> EncodeWords(const TempDir& dir, const std::string& name, const std::vector<uint32_t>& words,
                                 int width, int height, uint8_t quality) {
    TJPEGImage image;
    image.Assign(words.data(), width, height);
    image.SetCompressionQuality(quality);
    image.EncodeJpegFile(dir.Path(name));
    EXPECT_EQ(image.FileData(), ReadBytes(dir.Path(name)));
    return ReadBytes(dir.Path(name));
}

// Writes a four- or two-component JPEG with libjpeg directly (cjpeg reads no CMYK).
std::string WriteRawComponents(const TempDir& dir, const std::string& name, int width, int height, int components,
                               J_COLOR_SPACE inSpace, J_COLOR_SPACE fileSpace, bool adobeMarker,
                               const std::vector<uint8_t>& samples) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = inSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, fileSpace);
    cinfo.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + static_cast<std::size_t>(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const std::string path = dir.Path(name);
    WriteBytes(path, std::vector<uint8_t>(buffer, buffer + size));
    free(buffer);
    return path;
}

struct Segment {
    uint8_t marker;
    std::vector<uint8_t> payload;  // without the length bytes
};

// Splits a JPEG file into its marker segments (scan data is skipped, SOI/EOI have no payload).
std::vector<Segment> Segments(const std::vector<uint8_t>& file) {
    std::vector<Segment> out;
    std::size_t pos = 0;
    while (pos + 1 < file.size()) {
        if (file[pos] != 0xFF) throw std::runtime_error("marker expected at " + std::to_string(pos));
        const uint8_t marker = file[pos + 1];
        pos += 2;
        if (marker == 0xD8 || marker == 0xD9) {
            out.push_back({marker, {}});
            continue;
        }
        const std::size_t length = (static_cast<std::size_t>(file[pos]) << 8) | file[pos + 1];
        out.push_back({marker, std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                                                    file.begin() + static_cast<std::ptrdiff_t>(pos + length))});
        pos += length;
        if (marker == 0xDA) {  // entropy-coded data up to the next marker that is no stuffing or RST
            while (pos + 1 < file.size() &&
                   !(file[pos] == 0xFF && file[pos + 1] != 0x00 && !(file[pos + 1] >= 0xD0 && file[pos + 1] <= 0xD7)))
                ++pos;
        }
    }
    return out;
}

const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                         41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                         30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// ITU-T T.81 Annex K tables K.1 and K.2, natural order.
const int kK1[64] = {16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
                     69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
                     81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
const int kK2[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
                     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

std::vector<uint8_t> ZigzagTable(int id, const int* natural, int scale) {
    std::vector<uint8_t> t{static_cast<uint8_t>(id)};
    for (int k = 0; k < 64; ++k)
        t.push_back(static_cast<uint8_t>(std::clamp((natural[kZigzag[k]] * scale + 50) / 100, 1, 255)));
    return t;
}

}  // namespace

// Encoding: byte for byte what cjpeg writes from the same pixels, at the effective quality
// (0 counts as 1, above 100 as 100).
TEST(TJPEGImageEncode, MatchesCjpegBaseline) {
    TempDir dir;
    const Image8 picture = TestPicture(37, 23, 1);
    const struct { int quality, effective; } cases[] = {{0, 1}, {1, 1}, {50, 50}, {70, 70}, {100, 100}, {255, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality));
        const std::string expected = Cjpeg(dir, "cjpeg-" + std::to_string(c.quality) + ".jpg", picture,
                                           "-dct float -quality " + std::to_string(c.effective) + " -baseline");
        EXPECT_EQ(EncodeWords(dir, "ours.jpg", Words(picture), picture.width, picture.height,
                              static_cast<uint8_t>(c.quality)),
                  ReadBytes(expected));
    }
}

TEST(TJPEGImageEncode, SingleRowAndSingleColumnMatchCjpeg) {
    TempDir dir;
    for (const auto& size : {std::pair{41, 1}, std::pair{1, 19}}) {
        const Image8 picture = TestPicture(size.first, size.second, 2);
        const std::string expected = Cjpeg(dir, "cjpeg.jpg", picture, "-dct float -quality 80 -baseline");
        EXPECT_EQ(EncodeWords(dir, "ours.jpg", Words(picture), picture.width, picture.height, 80), ReadBytes(expected));
    }
}

// A progressive source makes the next encode progressive, like cjpeg -progressive.
TEST(TJPEGImageEncode, ProgressiveSourceGivesProgressiveFile) {
    TempDir dir;
    const std::string source = Cjpeg(dir, "source.jpg", TestPicture(30, 20, 3), "-quality 90 -progressive");
    const Image8 picture = TestPicture(45, 28, 4);
    const std::string expected = Cjpeg(dir, "expected.jpg", picture, "-dct float -quality 60 -baseline -progressive");

    TJPEGImage image;
    image.LoadJpegFile(source);
    EXPECT_TRUE(image.Progressive());
    image.DecodeJpeg();
    const std::vector<uint32_t> words = Words(picture);
    image.Assign(words.data(), picture.width, picture.height);
    image.SetCompressionQuality(60);
    image.EncodeJpegFile(dir.Path("ours.jpg"));
    const std::vector<uint8_t> ours = ReadBytes(dir.Path("ours.jpg"));
    EXPECT_EQ(ours, ReadBytes(expected));

    const std::vector<Segment> segments = Segments(ours);
    EXPECT_EQ(std::count_if(segments.begin(), segments.end(), [](const Segment& s) { return s.marker == 0xC2; }), 1);
    EXPECT_EQ(std::count_if(segments.begin(), segments.end(), [](const Segment& s) { return s.marker == 0xC0; }), 0);
    EXPECT_EQ(std::count_if(segments.begin(), segments.end(), [](const Segment& s) { return s.marker == 0xDA; }), 10);
}

// The baseline file holds exactly SOI, APP0, DQT ×2, SOF0, DHT ×4, SOS, EOI with the fields written out.
TEST(TJPEGImageEncode, BaselineSegmentLayout) {
    TempDir dir;
    const Image8 picture = TestPicture(300, 2, 5);
    for (const int quality : {50, 100, 25}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        const std::vector<uint8_t> file = EncodeWords(dir, "layout.jpg", Words(picture), picture.width, picture.height,
                                                      static_cast<uint8_t>(quality));
        const std::vector<Segment> s = Segments(file);
        const std::vector<uint8_t> markers = [&] {
            std::vector<uint8_t> m;
            for (const Segment& seg : s)
                m.push_back(seg.marker);
            return m;
        }();
        ASSERT_EQ(markers, (std::vector<uint8_t>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
        EXPECT_EQ(s[1].payload, (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
        const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        EXPECT_EQ(s[2].payload, ZigzagTable(0, kK1, scale));
        EXPECT_EQ(s[3].payload, ZigzagTable(1, kK2, scale));
        EXPECT_EQ(s[4].payload, (std::vector<uint8_t>{8, 0, 2, 0x01, 0x2C, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
        const uint8_t dhtClasses[] = {0x00, 0x10, 0x01, 0x11};
        const std::size_t dhtLengths[] = {0x1F - 2, 0xB5 - 2, 0x1F - 2, 0xB5 - 2};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s[5 + k].payload.size(), dhtLengths[k]);
            EXPECT_EQ(s[5 + k].payload[0], dhtClasses[k]);
        }
        EXPECT_EQ(s[9].payload, (std::vector<uint8_t>{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 0x3F, 0}));
        EXPECT_EQ(file[file.size() - 2], 0xFF);
        EXPECT_EQ(file.back(), 0xD9);
    }
    // At 50 the tables are K.1 and K.2 themselves; at 100 every entry is 1.
    EXPECT_EQ(ZigzagTable(0, kK1, 100)[1], 16);
    EXPECT_EQ(ZigzagTable(0, kK1, 0)[1], 1);
}

TEST(TJPEGImageEncode, TopByteIsIgnoredAndZeroSizeWritesEmptyFile) {
    TempDir dir;
    const Image8 picture = TestPicture(20, 10, 6);
    std::vector<uint32_t> words = Words(picture);
    const std::vector<uint8_t> plain = EncodeWords(dir, "plain.jpg", words, 20, 10, 75);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] |= static_cast<uint32_t>(i * 37) << 24;
    EXPECT_EQ(EncodeWords(dir, "tagged.jpg", words, 20, 10, 75), plain);

    WriteBytes(dir.Path("empty.jpg"), {1, 2, 3});
    TJPEGImage image;
    image.Assign(nullptr, 0, 0);
    image.EncodeJpegFile(dir.Path("empty.jpg"));
    EXPECT_TRUE(ReadBytes(dir.Path("empty.jpg")).empty());
}

// Encoding a decoded baseline file of the same size is a new encoding at the quality, not a copy.
TEST(TJPEGImageEncode, ReencodingIsNotACopy) {
    TempDir dir;
    const std::string source = Cjpeg(dir, "source.jpg", TestPicture(24, 16, 7), "-quality 95");
    TJPEGImage image;
    image.LoadJpegFile(source);
    const std::vector<uint32_t> words = DecodeWords(image);
    image.Assign(words.data(), image.Width(), image.Height());
    EXPECT_TRUE(image.FileData().empty());
    image.SetCompressionQuality(40);
    image.EncodeJpegFile(dir.Path("out.jpg"));
    const std::string expected =
        Cjpeg(dir, "expected.jpg", FromWords(words, 24, 16), "-dct float -quality 40 -baseline");
    EXPECT_EQ(ReadBytes(dir.Path("out.jpg")), ReadBytes(expected));
    EXPECT_NE(ReadBytes(dir.Path("out.jpg")), ReadBytes(source));
}

// Destination handling: an existing file is replaced; a folder that does not exist fails
// with the create text and creates nothing; a failed encode leaves an existing file as it was.
TEST(TJPEGImageEncode, DestinationHandling) {
    TempDir dir;
    const Image8 picture = TestPicture(16, 16, 8);
    const std::vector<uint32_t> words = Words(picture);
    const std::string expected = Cjpeg(dir, "expected.jpg", picture, "-dct float -quality 70 -baseline");

    const std::string existing = dir.Path("existing.jpg");
    WriteBytes(existing, std::vector<uint8_t>(100000, 0xAB));
    EXPECT_EQ(EncodeWords(dir, "existing.jpg", words, 16, 16, 70), ReadBytes(expected));

    TJPEGImage image;
    image.Assign(words.data(), 16, 16);
    const std::string missing = dir.Path("no-such-folder/out.jpg");
    EXPECT_EQ(Text(FailureOf([&] { image.EncodeJpegFile(missing); })),
              "ファイル \"" + missing + "\" を作成できません。No such file or directory");
    EXPECT_FALSE(FileExists(dir.Path("no-such-folder")));

    // Wider than 65500: libjpeg refuses while encoding, before the destination is touched.
    const std::vector<uint32_t> wide(65501, 0x336699);
    TJPEGImage tooWide;
    tooWide.Assign(wide.data(), 65501, 1);
    const std::vector<uint8_t> before = ReadBytes(existing);
    const JpegFailure tooBig = FailureOf([&] { tooWide.EncodeJpegFile(existing); });
    EXPECT_EQ(Text(tooBig), JpegErrorText(JERR_IMAGE_TOO_BIG));
    EXPECT_EQ(tooBig.MessageCode(), JERR_IMAGE_TOO_BIG);
    EXPECT_EQ(tooBig.Facts().words, "Maximum supported image dimension is 65500 pixels");
    EXPECT_EQ(tooBig.Facts().kind, FileKind::JpegWithPicture) << "no file was read";
    EXPECT_EQ(ReadBytes(existing), before);
}

// Decoding colour sources: exactly what djpeg -dct float gives (fancy upsampling and block
// smoothing are both libjpeg's defaults there too).
TEST(TJPEGImageDecode, ColourMatchesDjpeg) {
    TempDir dir;
    const struct {
        const char* name;
        int w, h;
        const char* options;
        bool progressive;
    } cases[] = {
        {"baseline 4:2:0", 33, 17, "-quality 85", false}, {"progressive", 40, 24, "-quality 75 -progressive", true},
        {"single row", 29, 1, "-quality 90", false},      {"4:4:4", 18, 11, "-quality 60 -sample 1x1", false},
        {"rgb coded", 26, 14, "-quality 92 -rgb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Cjpeg(dir, "source.jpg", TestPicture(c.w, c.h, 9), c.options);
        TJPEGImage image;
        image.LoadJpegFile(path);
        EXPECT_EQ(image.Width(), c.w);
        EXPECT_EQ(image.Height(), c.h);
        EXPECT_EQ(image.Progressive(), c.progressive);
        EXPECT_EQ(DecodeWords(image), Words(Djpeg(dir, path, "-dct float")));
    }
}

// An RGB-coded file puts its first component in red (bits 16 to 23).
TEST(TJPEGImageDecode, RgbCodedKeepsComponentsInTheirChannels) {
    TempDir dir;
    Image8 flat;
    flat.width = 16;
    flat.height = 8;
    for (int i = 0; i < 16 * 8; ++i)
        flat.samples.insert(flat.samples.end(), {200, 100, 30});
    const std::string path = Cjpeg(dir, "rgb.jpg", flat, "-quality 100 -rgb");
    for (uint32_t p : LoadAndDecode(path)) {
        EXPECT_NEAR(static_cast<int>(p >> 16), 200, 1);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 100, 1);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 30, 1);
    }
}

// One-component sources go through libjpeg's one-pass quantizer to 236 gray levels with
// Floyd-Steinberg dithering. The oracle is djpeg -dct float -colors 236, which sets the same
// quantize_colors/desired_number_of_colors on the same library and writes the gray map's
// values (a grayscale output always takes the one-pass quantizer).
TEST(TJPEGImageDecode, GrayscaleMatchesDjpegQuantizedTo236) {
    TempDir dir;
    const std::string path = Cjpeg(dir, "gray.jpg", TestPicture(35, 21, 10, 1), "-quality 80");
    const Image8 oracle = Djpeg(dir, path, "-dct float -colors 236");
    ASSERT_EQ(oracle.channels, 1);
    const std::vector<uint32_t> ours = LoadAndDecode(path);
    EXPECT_EQ(ours, Words(oracle));

    // Every value is one of the 236 levels (255 j + 117) div 235, in all three channels.
    std::set<uint32_t> levels;
    for (int j = 0; j < 236; ++j)
        levels.insert(static_cast<uint32_t>((255 * j + 117) / 235));
    for (uint32_t p : ours) {
        EXPECT_EQ(p >> 16, p & 0xFF);
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
        EXPECT_TRUE(levels.count(p & 0xFF)) << (p & 0xFF);
    }
}

// Flat gray images: the quantizer's mixtures around a value. 6 is no level and comes out
// as a mixture of 5 and 7. A flat 128 maps into the level interval of 127 (index 117:
// 128 is the top of its input range) and the dithering mixes 127 and 128, as djpeg does.
TEST(TJPEGImageDecode, GrayscaleLevelsAndMixtures) {
    TempDir dir;
    const struct {
        int value;
        std::set<uint32_t> expected;
    } cases[] = {
        {6, {0x050505, 0x070707}},
        {128, {0x7F7F7F, 0x808080}},
        {0, {0x000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Image8 flat;
        flat.width = 32;
        flat.height = 32;
        flat.channels = 1;
        flat.samples.assign(32 * 32, static_cast<uint8_t>(c.value));
        const std::string path = Cjpeg(dir, "flat.jpg", flat, "-quality 100");
        const Image8 plain = Djpeg(dir, path, "-dct float");
        ASSERT_TRUE(std::all_of(plain.samples.begin(), plain.samples.end(), [&](uint8_t v) { return v == c.value; }));
        const std::vector<uint32_t> words = LoadAndDecode(path);
        EXPECT_EQ(words, Words(Djpeg(dir, path, "-dct float -colors 236")));
        EXPECT_EQ(std::set<uint32_t>(words.begin(), words.end()), c.expected);
    }
}

// Four-component sources: plain CMYK and Adobe-inverted CMYK/YCCK come out as red, green, blue.
TEST(TJPEGImageDecode, FourComponentSourcesBecomeRgb) {
    TempDir dir;
    // Four 16 × 16 blocks: white, red ink (M+Y), blue ink (C+M), black ink (K). Ink in 0..255.
    // Only the middle of each block is checked: chroma upsampling blends at block edges.
    const uint8_t inks[4][4] = {{0, 0, 0, 0}, {0, 255, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 255}};
    const uint32_t rgb[4] = {0xFFFFFF, 0xFF0000, 0x0000FF, 0x000000};
    const struct {
        const char* name;
        J_COLOR_SPACE fileSpace;
        bool adobe;
    } cases[] = {
        {"Adobe CMYK (inverted)", JCS_CMYK, true},
        {"Adobe YCCK (inverted)", JCS_YCCK, true},
        {"plain CMYK", JCS_CMYK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> samples;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                for (int k = 0; k < 4; ++k)
                    samples.push_back(c.adobe ? static_cast<uint8_t>(255 - inks[x / 16][k]) : inks[x / 16][k]);
        const std::string path =
            WriteRawComponents(dir, "cmyk.jpg", 64, 16, 4, JCS_CMYK, c.fileSpace, c.adobe, samples);
        const std::vector<uint32_t> words = LoadAndDecode(path);
        ASSERT_EQ(words.size(), 64u * 16u);
        for (int x = 0; x < 64; ++x) {
            if (x % 16 < 4 || x % 16 > 11) continue;
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(static_cast<int>((words[static_cast<std::size_t>(8 * 64 + x)] >> shift) & 0xFF),
                            static_cast<int>((rgb[x / 16] >> shift) & 0xFF), 3)
                    << "column " << x;
        }
    }
}

TEST(TJPEGImageDecode, TwoComponentSourceFailsWithClearText) {
    TempDir dir;
    const std::vector<uint8_t> samples(16 * 8 * 2, 100);
    const std::string path = WriteRawComponents(dir, "two.jpg", 16, 8, 2, JCS_UNKNOWN, JCS_UNKNOWN, false, samples);
    TJPEGImage image;
    image.LoadJpegFile(path);
    EXPECT_EQ(image.Width(), 16);
    EXPECT_EQ(Text(FailureOf([&] { image.DecodeJpeg(); })), std::string(kUnsupportedComponentsPrefix) + "2)");
    EXPECT_EQ(image.Width(), 0);
}

// Decoding happens once per load; changing an option drops the pixels and decodes anew.
TEST(TJPEGImageDecode, OptionsDropPixels) {
    TempDir dir;
    const std::string path = Cjpeg(dir, "colour.jpg", TestPicture(20, 12, 11), "-quality 90");
    TJPEGImage image;
    image.LoadJpegFile(path);
    const std::vector<uint32_t> colour = DecodeWords(image);
    image.SetGrayscale(false);  // same value: pixels stay
    EXPECT_TRUE(image.HasPixels());
    image.SetGrayscale(true);
    EXPECT_FALSE(image.HasPixels());
    EXPECT_EQ(image.Width(), 20);
    EXPECT_EQ(DecodeWords(image), Words(Djpeg(dir, path, "-dct float -grayscale -colors 236")));
    image.SetGrayscale(false);
    image.SetColorDepth(TJPEGImage::ColorDepth::Palette8);
    EXPECT_FALSE(image.HasPixels());
    // A colour image under palette output: libjpeg's two-pass quantizer, as djpeg -colors 236.
    EXPECT_EQ(DecodeWords(image), Words(Djpeg(dir, path, "-dct float -colors 236")));
    image.SetColorDepth(TJPEGImage::ColorDepth::Color24);
    EXPECT_EQ(DecodeWords(image), colour);
}

// Failures while loading, each with its text and the state it leaves.
TEST(TJPEGImageLoad, FailuresAndTheirTexts) {
    TempDir dir;
    const std::string good = Cjpeg(dir, "good.jpg", TestPicture(24, 16, 12), "-quality 90");
    const std::vector<uint8_t> goodBytes = ReadBytes(good);

    TJPEGImage image;
    image.LoadJpegFile(good);
    const std::string missing = dir.Path("missing.jpg");
    EXPECT_EQ(Text(FailureOf([&] { image.LoadJpegFile(missing); })),
              "ファイル \"" + missing + "\" は開けません。No such file or directory");
    EXPECT_EQ(image.Width(), 24) << "a failed open leaves the object as it was";
    EXPECT_EQ(DecodeWords(image), LoadAndDecode(good)) << "and still decodes the file it had";

    // A folder whose name ends in .jpg is no file to read.
    const std::string folder = dir.Path("folder.jpg");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(Text(FailureOf([&] { image.LoadJpegFile(folder); })),
              "ファイル \"" + folder + "\" は開けません。Is a directory");

    // Cuts between two segments before the first scan: before the frame header libjpeg
    // finds no image at all; after it, a frame without a scan.
    auto markerAt = [&](uint8_t marker) {
        for (std::size_t i = 2; i + 1 < goodBytes.size(); ++i)
            if (goodBytes[i] == 0xFF && goodBytes[i + 1] == marker) return i;
        return std::size_t{0};
    };
    const std::size_t sof = markerAt(0xC0), sos = markerAt(0xDA);
    ASSERT_GT(sof, 0u);
    ASSERT_GT(sos, sof);
    auto head = [&](std::size_t n) {
        return std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + static_cast<std::ptrdiff_t>(n));
    };
    auto bytes = [](std::string text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    std::vector<uint8_t> withoutPicture = head(sof);  // the segments before the frame, then EOI
    withoutPicture.insert(withoutPicture.end(), {0xFF, 0xD9});
    // The failure's text is the designed one; its facts add libjpeg's words for the code and
    // what the file is.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int code;
        std::string libjpegSays;
        FileKind kind;
    } cases[] = {
        {"bitmap under a .jpg name",
         {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0},
         JERR_NO_SOI,
         "Not a JPEG file: starts with 0x42 0x4d",
         FileKind::Bmp},
        {"PNG", bytes(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)), JERR_NO_SOI,
         "Not a JPEG file: starts with 0x89 0x50", FileKind::Png},
        {"GIF", bytes("GIF89a\x10\x00\x10\x00"), JERR_NO_SOI, "Not a JPEG file: starts with 0x47 0x49", FileKind::Gif},
        {"WebP", bytes(std::string("RIFF\x24\0\0\0WEBPVP8 ", 16)), JERR_NO_SOI,
         "Not a JPEG file: starts with 0x52 0x49", FileKind::WebP},
        {"TIFF, Intel order", bytes(std::string("II*\0\x08\0\0\0", 8)), JERR_NO_SOI,
         "Not a JPEG file: starts with 0x49 0x49", FileKind::Tiff},
        {"TIFF, Motorola order", bytes(std::string("MM\0*\0\0\0\x08", 8)), JERR_NO_SOI,
         "Not a JPEG file: starts with 0x4d 0x4d", FileKind::Tiff},
        {"HEIF from a phone",
         bytes(std::string("\0\0\0\x18"
                           "ftypheic\0\0\0\0mif1heic",
                           24)),
         JERR_NO_SOI, "Not a JPEG file: starts with 0x00 0x00", FileKind::Heif},
        {"AVIF, named among the compatible brands",
         bytes(std::string("\0\0\0\x1c"
                           "ftypmif1\0\0\0\0mif1avifmiaf",
                           28)),
         JERR_NO_SOI, "Not a JPEG file: starts with 0x00 0x00", FileKind::Avif},
        {"text", bytes("not a jpeg"), JERR_NO_SOI, "Not a JPEG file: starts with 0x6e 0x6f", FileKind::Unknown},
        {"cut before the frame header", head(sof), JERR_NO_IMAGE, "JPEG datastream contains no image",
         FileKind::JpegCutBeforePicture},
        {"cut after the frame header, before the first scan", head(sos), JERR_SOF_NO_SOS,
         "Invalid JPEG file structure: missing SOS marker", FileKind::JpegCutBeforePicture},
        {"only SOI", {0xFF, 0xD8}, JERR_NO_IMAGE, "JPEG datastream contains no image", FileKind::JpegCutBeforePicture},
        {"metadata and an end, no picture", withoutPicture, JERR_NO_IMAGE, "JPEG datastream contains no image",
         FileKind::JpegWithoutPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("bad.jpg");
        WriteBytes(path, c.bytes);
        TJPEGImage fresh;
        fresh.LoadJpegFile(good);
        const JpegFailure e = FailureOf([&] { fresh.LoadJpegFile(path); });
        EXPECT_EQ(Text(e), JpegErrorText(c.code));
        EXPECT_EQ(e.MessageCode(), c.code);
        EXPECT_EQ(e.Facts().cause, FailureFacts::Cause::Libjpeg);
        EXPECT_EQ(e.Facts().words, c.libjpegSays);
        EXPECT_EQ(e.Facts().kind, c.kind);
        EXPECT_EQ(fresh.Width(), 0);
        EXPECT_EQ(fresh.Height(), 0);
        EXPECT_FALSE(fresh.HasPixels());
    }
}

TEST(TJPEGImageLoad, EmptyFileLoadsButFailsToDecode) {
    TempDir dir;
    const std::string progressive = Cjpeg(dir, "p.jpg", TestPicture(8, 8, 13), "-progressive");
    const std::string empty = dir.Path("empty.jpg");
    WriteBytes(empty, {});
    TJPEGImage image;
    image.LoadJpegFile(progressive);
    image.LoadJpegFile(empty);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_TRUE(image.Progressive()) << "an empty file leaves the progressive flag as it was";
    const JpegFailure e = FailureOf([&] { image.DecodeJpeg(); });
    EXPECT_EQ(Text(e), JpegErrorText(JERR_INPUT_EMPTY));
    EXPECT_EQ(e.Facts().words, "Empty input file");
    EXPECT_EQ(e.Facts().kind, FileKind::Empty);
    EXPECT_TRUE(image.HasPixels());
    image.DecodeJpeg();  // decoded once: no second attempt, no failure
    EXPECT_EQ(image.Width(), 0);
}

// Arithmetic coding is not taken: the header loads, the decode fails with the arithmetic code.
TEST(TJPEGImageDecode, ArithmeticCodedFails) {
    TempDir dir;
    const std::string path = Cjpeg(dir, "arith.jpg", TestPicture(24, 16, 14), "-arithmetic");
    TJPEGImage image;
    image.LoadJpegFile(path);
    EXPECT_EQ(image.Width(), 24);
    EXPECT_EQ(image.Height(), 16);
    const JpegFailure e = FailureOf([&] { image.DecodeJpeg(); });
    EXPECT_EQ(Text(e), JpegErrorText(JERR_ARITH_NOTIMPL));
    // A JPEG with a picture: libjpeg's words, nothing about what the file is.
    EXPECT_EQ(e.Facts().words, "Sorry, arithmetic coding is not implemented");
    EXPECT_EQ(e.Facts().kind, FileKind::JpegWithPicture);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
}

// A baseline file cut inside its scan data decodes; the part after the cut is gray 128.
TEST(TJPEGImageDecode, CutInsideScanDataDecodesWithGrayRest) {
    TempDir dir;
    const std::string path = Cjpeg(dir, "full.jpg", TestPicture(64, 64, 15), "-quality 90");
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.resize(bytes.size() * 2 / 5);
    const std::string cut = dir.Path("cut.jpg");
    WriteBytes(cut, bytes);
    TJPEGImage image;
    image.LoadJpegFile(cut);
    const std::vector<uint32_t> words = DecodeWords(image);
    ASSERT_EQ(image.Width(), 64);
    ASSERT_EQ(image.Height(), 64);
    EXPECT_NE(words[0], 0x808080u);
    for (int y = 56; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(words[static_cast<std::size_t>(y * 64 + x)], 0x808080u) << x << "," << y;
    EXPECT_EQ(words, Words(Djpeg(dir, cut, "-dct float")));
}

// The EXIF orientation is read only when asked, in either byte order; anything but 1 to 8 in
// a SHORT, or no EXIF at all, reads as 1.
TEST(TJPEGImageLoad, OrientationIsReadWhenAsked) {
    TempDir dir;
    const std::vector<uint8_t> plain = ReadBytes(Cjpeg(dir, "plain.jpg", TestPicture(16, 8, 31), "-quality 90"));
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int expected;
    } cases[] = {
        {"no EXIF", plain, 1},
        {"6, Motorola order", WithExifOrientation(plain, 6, true), 6},
        {"8, Intel order", WithExifOrientation(plain, 8, false), 8},
        {"3", WithExifOrientation(plain, 3), 3},
        {"0 is no orientation", WithExifOrientation(plain, 0), 1},
        {"9 is no orientation", WithExifOrientation(plain, 9), 1},
        {"a huge value", WithExifOrientation(plain, 0xFFFF, false), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("oriented.jpg");
        WriteBytes(path, c.bytes);
        TJPEGImage image;
        image.LoadJpegFile(path);
        EXPECT_EQ(image.Orientation(), 1) << "not asked";
        image.SetReadOrientation(true);
        image.LoadJpegFile(path);
        EXPECT_EQ(image.Orientation(), c.expected);
        EXPECT_EQ(image.Width(), 16) << "the header size stays the stored one";
    }
    // A damaged EXIF block (its IFD points past the end) is no orientation, and no failure.
    std::vector<uint8_t> damaged = WithExifOrientation(plain, 6);
    damaged[4 + 2 + 6 + 7] = 0xF0;  // the IFD offset's last byte, behind "Exif\0\0" and "MM\0*\0\0\0"
    const std::string path = dir.Path("damaged-exif.jpg");
    WriteBytes(path, damaged);
    TJPEGImage image;
    image.SetReadOrientation(true);
    image.LoadJpegFile(path);
    EXPECT_EQ(image.Orientation(), 1);
}

// The ICC profile that cjpeg -icc wrote, over two APP2 segments, comes back whole when asked.
TEST(TJPEGImageLoad, IccProfileIsReadWhenAsked) {
    TempDir dir;
    const std::vector<uint8_t> profile = TestIccProfile(70000);
    WriteBytes(dir.Path("profile.icc"), profile);
    const std::string path =
        Cjpeg(dir, "icc.jpg", TestPicture(16, 8, 32), "-quality 90 -icc " + ShellQuote(dir.Path("profile.icc")));
    TJPEGImage image;
    image.LoadJpegFile(path);
    EXPECT_TRUE(image.IccProfile().empty()) << "not asked";
    image.SetReadIccProfile(true);
    image.LoadJpegFile(path);
    EXPECT_EQ(image.IccProfile(), profile);
    image.LoadJpegFile(Cjpeg(dir, "none.jpg", TestPicture(16, 8, 32), "-quality 90"));
    EXPECT_TRUE(image.IccProfile().empty()) << "a load forgets the last file's profile";
}

namespace {

// Keeps the streamed rows, top first, as 0x00RRGGBB words.
class KeepRows final : public JpegRowSink {
public:
    void Begin(int32_t width, int32_t height) override {
        width_ = width;
        rgb_.assign(static_cast<std::size_t>(width) * height * 3u, 0);
    }
    uint8_t* RowBuffer(int32_t row) override { return rgb_.data() + static_cast<std::size_t>(row) * width_ * 3u; }
    void RowDone(int32_t) override {}
    std::vector<uint32_t> Words() const {
        std::vector<uint32_t> words(rgb_.size() / 3);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = (uint32_t{rgb_[3 * i]} << 16) | (uint32_t{rgb_[3 * i + 1]} << 8) | rgb_[3 * i + 2];
        return words;
    }

private:
    int32_t width_ = 0;
    std::vector<uint8_t> rgb_;
};

}  // namespace

// A streamed decode reports the first damage warning and where the decoder was: a sequential
// file cut inside its scan data is grey from the iMCU row of the cut on; an intact file and a
// file with a cut only in its last progressive scan report what they are.
TEST(TJPEGImageDecode, StreamedDecodeReportsDamage) {
    TempDir dir;
    const std::string path = Cjpeg(dir, "full.jpg", TestPicture(64, 160, 15), "-quality 90");
    TJPEGImage image;
    image.LoadJpegFile(path);
    KeepRows intact;
    EXPECT_FALSE(image.DecodeJpegRows(intact).has_value());

    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.resize(bytes.size() / 2);
    const std::string cut = dir.Path("cut.jpg");
    WriteBytes(cut, bytes);
    image.LoadJpegFile(cut);
    KeepRows rows;
    const std::optional<JpegDamage> damage = image.DecodeJpegRows(rows);
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(damage->code, JWRN_JPEG_EOF);
    EXPECT_EQ(damage->libraryMessage, "Premature end of JPEG file");
    EXPECT_EQ(damage->scan, 1);
    EXPECT_EQ(damage->firstRow % 16, 0) << "the start of a 16-row iMCU row (2x2 subsampling)";
    const std::vector<uint32_t> words = rows.Words();
    EXPECT_EQ(words, Words(Djpeg(dir, cut, "-dct float")));
    // Every row from one iMCU row below the reported one is grey (but the first, whose colour the
    // upsampling blends with the row above); the row above the reported one is not.
    const int32_t row = static_cast<int32_t>(damage->firstRow);
    ASSERT_LT(row + 17, 160);
    for (int32_t y = row + 17; y < 160; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(words[static_cast<std::size_t>(y * 64 + x)], 0x808080u) << x << "," << y;
    ASSERT_GT(row, 0);
    EXPECT_NE(words[static_cast<std::size_t>((row - 1) * 64)], 0x808080u);
    EXPECT_EQ(damage->WarningText(), "JPEG 警告 #" + std::to_string(JWRN_JPEG_EOF));
    EXPECT_EQ(damage->code, JWRN_JPEG_EOF);
    EXPECT_EQ(damage->libraryMessage, "Premature end of JPEG file");
    EXPECT_EQ(damage->scan, 1);

    // A progressive file cut in its last scan: the scan is named, no row.
    std::vector<uint8_t> progressive =
        ReadBytes(Cjpeg(dir, "p.jpg", TestPicture(64, 64, 16), "-quality 90 -progressive"));
    progressive.resize(progressive.size() - 40);
    WriteBytes(cut, progressive);
    image.LoadJpegFile(cut);
    KeepRows spread;
    const std::optional<JpegDamage> late = image.DecodeJpegRows(spread);
    ASSERT_TRUE(late.has_value());
    EXPECT_GT(late->scan, 1);
    EXPECT_EQ(late->libraryMessage, "Premature end of JPEG file");
}

namespace {

// What a load leaves: its failure text and code (empty when it succeeded), size and flag.
struct LoadOutcome {
    std::string failure;
    int code = -1;
    int32_t width = 0, height = 0;
    bool progressive = false;

    bool operator==(const LoadOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LoadOutcome& o) {
    return out << "{\"" << o.failure << "\", " << o.code << ", " << o.width << "x" << o.height << ", " << o.progressive
               << "}";
}

LoadOutcome Outcome(void (TJPEGImage::*load)(const std::string&), const std::string& path) {
    TJPEGImage image;
    LoadOutcome o;
    try {
        (image.*load)(path);
    } catch (const JpegFailure& e) {
        o.failure = e.what();
        o.code = e.MessageCode();
    }
    o.width = image.Width();
    o.height = image.Height();
    o.progressive = image.Progressive();
    return o;
}

// Bytes this process has read through read() so far (the kernel's count).
uint64_t BytesReadSoFar() {
    const std::string io = ReadText("/proc/self/io");
    const std::size_t at = io.find("rchar: ");
    return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

}  // namespace

// The header-only load (LoadJpegHeader) against the whole-file load on every kind of file:
// the same failure with the same text and code, the same size and progressive flag.
TEST(TJPEGImageLoadHeader, GivesTheWholeFileLoadsResultsAndTexts) {
    TempDir dir;
    const std::string baseline = Cjpeg(dir, "baseline.jpg", TestPicture(24, 16, 21), "-quality 90");
    const std::vector<uint8_t> bytes = ReadBytes(baseline);
    auto markerAt = [&](uint8_t marker) {
        for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == marker) return i;
        return std::size_t{0};
    };
    const std::size_t sof = markerAt(0xC0), sos = markerAt(0xDA);
    ASSERT_GT(sof, 0u);
    ASSERT_GT(sos, sof);
    auto head = [&](std::size_t n) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n));
    };
    // An application segment of almost 64 KiB right after SOI: skipped by a seek.
    std::vector<uint8_t> withApp1 = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0};
    withApp1.resize(withApp1.size() + 0xFFF0 - 2, 0x5A);
    withApp1.insert(withApp1.end(), bytes.begin() + 2, bytes.end());
    // The same segment cut off: its length runs past the end of the file.
    const std::vector<uint8_t> app1PastTheEnd(withApp1.begin(), withApp1.begin() + 3000);
    // A lossless frame (SOF3) in place of the baseline one.
    std::vector<uint8_t> lossless = bytes;
    lossless[sof + 1] = 0xC3;
    // 12-bit samples in the frame header.
    std::vector<uint8_t> twelveBit = bytes;
    twelveBit[sof + 4] = 12;

    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"baseline", baseline},
        {"progressive", Cjpeg(dir, "progressive.jpg", TestPicture(40, 24, 22), "-progressive")},
        {"grayscale", Cjpeg(dir, "gray.jpg", TestPicture(16, 16, 23, 1), "-grayscale")},
        {"arithmetic coding (fails only in the decode)",
         Cjpeg(dir, "arith.jpg", TestPicture(24, 16, 24), "-arithmetic")},
        {"a 64 KiB application segment", (WriteBytes(dir.Path("app1.jpg"), withApp1), dir.Path("app1.jpg"))},
        {"a segment running past the end",
         (WriteBytes(dir.Path("app1cut.jpg"), app1PastTheEnd), dir.Path("app1cut.jpg"))},
        {"missing", dir.Path("missing.jpg")},
        {"a folder", (std::filesystem::create_directory(dir.Path("folder.jpg")), dir.Path("folder.jpg"))},
        {"0 bytes", (WriteBytes(dir.Path("empty.jpg"), {}), dir.Path("empty.jpg"))},
        {"not a JPEG", (WriteBytes(dir.Path("bitmap.jpg"), {'B', 'M', 0x36, 0, 0, 0}), dir.Path("bitmap.jpg"))},
        {"only SOI", (WriteBytes(dir.Path("soi.jpg"), {0xFF, 0xD8}), dir.Path("soi.jpg"))},
        {"cut before the frame", (WriteBytes(dir.Path("cut1.jpg"), head(sof)), dir.Path("cut1.jpg"))},
        {"cut inside the frame", (WriteBytes(dir.Path("cut2.jpg"), head(sof + 7)), dir.Path("cut2.jpg"))},
        {"cut before the first scan", (WriteBytes(dir.Path("cut3.jpg"), head(sos)), dir.Path("cut3.jpg"))},
        {"cut inside the scan", (WriteBytes(dir.Path("cut4.jpg"), head(sos + 20)), dir.Path("cut4.jpg"))},
        {"a lossless frame", (WriteBytes(dir.Path("lossless.jpg"), lossless), dir.Path("lossless.jpg"))},
        {"12-bit samples", (WriteBytes(dir.Path("twelve.jpg"), twelveBit), dir.Path("twelve.jpg"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadOutcome whole = Outcome(&TJPEGImage::LoadJpegFile, c.path);
        EXPECT_EQ(Outcome(&TJPEGImage::LoadJpegHeader, c.path), whole);
    }
    // The table holds successes and each kind of failure.
    EXPECT_EQ(Outcome(&TJPEGImage::LoadJpegHeader, baseline), (LoadOutcome{"", -1, 24, 16, false}));
    EXPECT_EQ(Outcome(&TJPEGImage::LoadJpegHeader, dir.Path("app1.jpg")), (LoadOutcome{"", -1, 24, 16, false}));
    EXPECT_EQ(Outcome(&TJPEGImage::LoadJpegHeader, dir.Path("missing.jpg")).failure,
              "ファイル \"" + dir.Path("missing.jpg") + "\" は開けません。No such file or directory");
    EXPECT_EQ(Outcome(&TJPEGImage::LoadJpegHeader, dir.Path("cut3.jpg")).code, JERR_SOF_NO_SOS);
    EXPECT_EQ(Outcome(&TJPEGImage::LoadJpegHeader, dir.Path("lossless.jpg")).failure.rfind("JPEG エラー #", 0), 0u);
}

// A header load reads a few kilobytes, whatever the file's length and its skipped segments, and
// the object keeps no file data; so does a whole load, whose decode then reads the file through.
TEST(TJPEGImageLoadHeader, ReadsOnlyUpToTheFirstScan) {
    TempDir dir;
    const std::string big = Cjpeg(dir, "big.jpg", TestPicture(1200, 900, 25), "-quality 100");
    const uint64_t length = ReadBytes(big).size();
    ASSERT_GT(length, 400000u);
    TJPEGImage image;
    const uint64_t before = BytesReadSoFar();
    image.LoadJpegHeader(big);
    const uint64_t read = BytesReadSoFar() - before;
    EXPECT_EQ(image.Width(), 1200);
    EXPECT_TRUE(image.FileData().empty());
    EXPECT_LE(read, 16u * 1024u) << "of " << length;
    const uint64_t wholeBefore = BytesReadSoFar();
    image.LoadJpegFile(big);
    EXPECT_LE(BytesReadSoFar() - wholeBefore, 16u * 1024u) << "of " << length;
    EXPECT_TRUE(image.FileData().empty());
    const uint64_t decodeBefore = BytesReadSoFar();
    image.DecodeJpeg();
    EXPECT_EQ(image.Width(), 1200);
    EXPECT_GE(BytesReadSoFar() - decodeBefore, length);
}

// A decode reads a loaded file as a stream up to its end-of-image marker: a photo with 8 MiB of
// other bytes after it (a file something was appended to) is read to the photo's end and at most
// one buffer more, and decodes to the photo's own pixels.
TEST(TJPEGImageDecode, ReadsAFileOnlyUpToItsEndMarker) {
    TempDir dir;
    const std::string photo = Cjpeg(dir, "photo.jpg", TestPicture(320, 240, 26), "-quality 90");
    std::vector<uint8_t> bytes = ReadBytes(photo);
    const uint64_t length = bytes.size();
    bytes.resize(bytes.size() + 8 * 1024 * 1024, 0x5A);
    const std::string appended = dir.Path("appended.jpg");
    WriteBytes(appended, bytes);

    TJPEGImage image;
    image.LoadJpegFile(appended);
    const uint64_t before = BytesReadSoFar();
    const std::vector<uint32_t> words = DecodeWords(image);
    const uint64_t read = BytesReadSoFar() - before;
    EXPECT_GE(read, length);
    EXPECT_LE(read, length + TJPEGImage::kReadBuffer + 4096) << "the count includes its own reading of /proc";
    EXPECT_EQ(words, LoadAndDecode(photo));
}

// The work a decode may do follows the file's bytes, at both rules' edges: a baseline header that
// its bytes cannot describe decodes up to 2^26 pixels (8192 x 8192, grey below the picture's
// data) and is refused one row above; a progressive file may read 256 scans × blocks for each of
// its bytes: 200 scans of 1024 x 512 (8192 blocks) with comments to 6400 bytes decode, and the
// same with one scan more fails at scan 201 naming its limit, far below the 500 of any file.
TEST(TJPEGImageDecode, WorkIsBoundedByTheFilesBytes) {
    TempDir dir;
    const std::vector<uint8_t> small = ReadBytes(Cjpeg(dir, "small.jpg", TestPicture(16, 16, 27), "-quality 90"));
    const std::vector<uint8_t> scans200 = RefinementScanFlood(dir, 1024, 512, 200);
    const std::vector<uint8_t> scans201 = RefinementScanFlood(dir, 1024, 512, 201);
    // A comment segment is its payload and four bytes of marker and length.
    ASSERT_LE(scans200.size() + 4, 6400u) << "the scans alone take more bytes than the limit allows";
    const std::size_t payload = 6400 - scans200.size() - 4;
    ASSERT_EQ(WithComments(scans200, payload).size(), 6400u);
    ASSERT_LT(WithComments(scans201, payload).size(), 6400u + 32u) << "one scan more must not buy one more";

    const std::string claimText = std::string(kClaimTooLargePrefix) + "8192 x 8193" + kClaimTooLargeMiddle +
                                  std::to_string(small.size()) + kClaimTooLargeSuffix;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int scale;
        std::string failure;  // empty: decodes
        uint64_t limit;       // the number the failure's facts name
    } cases[] = {
        {"baseline, 8192 x 8192", WithFrameSize(small, 8192, 8192), 8, "", 0},
        {"baseline, 8192 x 8193", WithFrameSize(small, 8192, 8193), 8, claimText, 8192},
        {"progressive, 200 scans in 6400 bytes", WithComments(scans200, payload), 1, "", 0},
        {"progressive, 201 scans", WithComments(scans201, payload), 1, std::string(kTooManyScansPrefix) + "200)", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("work.jpg");
        WriteBytes(path, c.bytes);
        TJPEGImage image;
        image.LoadJpegFile(path);
        image.SetScaleDenominator(c.scale);
        if (c.failure.empty()) {
            image.DecodeJpeg();
            EXPECT_TRUE(image.HasPixels());
            EXPECT_GT(image.Width(), 0);
            continue;
        }
        const JpegFailure e = FailureOf([&] { image.DecodeJpeg(); });
        EXPECT_EQ(Text(e), c.failure);
        EXPECT_EQ(e.Facts().numbers[0], c.limit);
    }
}
