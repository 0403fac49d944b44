/*
 * Makes JPEG fixtures with the cjpeg program and decodes JPEGs with djpeg, giving tests reference
 * files and pixels. Pictures travel as Image8 samples: a generator fills them, and Cjpeg writes
 * them to a temporary PNM and runs cjpeg on it. The other way, RunDjpeg has djpeg write a PNM,
 * ReadPnm parses it and Words packs it into one integer per pixel. The helpers that alter a
 * finished JPEG work on its bytes alone, copying them and inserting, cutting or changing marker
 * segments. A failed tool run throws std::runtime_error, which DecodedSizeOf turns into an empty
 * result.
 */
#include "tests/support/jpegoracle.h"

#include <sys/wait.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tests/support/processes.h"
#include "tests/support/testfiles.h"

// The samples follow the header as they are, so they must be interleaved rows of width * height *
// channels bytes. A channel count other than 1 is written as P6, which means three.
void WritePnm(const std::string& path, const Image8& image) {
    std::ostringstream header;
    header << (image.channels == 1 ? "P5" : "P6") << "\n" << image.width << " " << image.height << "\n255\n";
    const std::string h = header.str();
    std::vector<uint8_t> bytes(h.begin(), h.end());
    bytes.insert(bytes.end(), image.samples.begin(), image.samples.end());
    WriteBytes(path, bytes);
}

Image8 ReadPnm(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size() && std::isspace(bytes[pos]))
            ++pos;
        std::string t;
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            t += static_cast<char>(bytes[pos++]);
        return t;
    };
    Image8 image;
    const std::string magic = token();
    // Only the binary forms are read, P5 as one channel and P6 as three; the maxval check below
    // keeps it to one byte per sample.
    if (magic != "P5" && magic != "P6") throw std::runtime_error("not a binary PNM: " + path);
    image.channels = magic == "P5" ? 1 : 3;
    image.width = std::stoi(token());
    image.height = std::stoi(token());
    if (token() != "255") throw std::runtime_error("unexpected maxval in " + path);
    ++pos;  // the single blank after maxval
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height * image.channels;
    // Exactly one blank was skipped, since a first sample of 10 or 32 would itself look like white
    // space. A file cut short throws; bytes beyond the n samples are ignored.
    if (bytes.size() < pos + n) throw std::runtime_error("short PNM " + path);
    image.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                         bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
    return image;
}

// A one-channel pixel is spread to r, g and b, so gray and color pictures can be compared alike.
// Samples 18, 52, 86 (0x12, 0x34, 0x56) become 0x00123456; the top byte stays 0.
std::vector<uint32_t> Words(const Image8& image) {
    std::vector<uint32_t> words(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const uint8_t* s = image.samples.data() + i * image.channels;
        const uint32_t r = s[0], g = image.channels == 1 ? s[0] : s[1], b = image.channels == 1 ? s[0] : s[2];
        words[i] = (r << 16) | (g << 8) | b;
    }
    return words;
}

// Undoes Words for three channels; the casts drop a top byte such as alpha. The sample count comes
// from words, so it must hold width * height entries.
Image8 FromWords(const std::vector<uint32_t>& words, int width, int height) {
    Image8 image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.samples.resize(words.size() * 3);
    for (std::size_t i = 0; i < words.size(); ++i) {
        image.samples[3 * i] = static_cast<uint8_t>(words[i] >> 16);
        image.samples[3 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
        image.samples[3 * i + 2] = static_cast<uint8_t>(words[i]);
    }
    return image;
}

Image8 TestPicture(int width, int height, int seed, int channels) {
    Image8 image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.samples.resize(static_cast<std::size_t>(width) * height * channels);
    uint32_t noise = 2463534242u + static_cast<uint32_t>(seed) * 2654435761u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // One xorshift step per sample. The state must not be 0, as it would then stay 0
                // for the whole picture.
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int smooth =
                    (x * (97 + 31 * c) / (width + 1) + y * (151 - 40 * c) / (height + 1) + 60 * c + seed * 17) % 256;
                const int detail = ((x / 3 + y / 2 + c) % 2) * 24 + static_cast<int>(noise % 16);
                // With a seed of 0 or more and up to three channels, smooth / 2 is at most 127 and
                // detail at most 24 + 15, so samples lie between 40 and 206 and the cap at 255 is
                // not reached.
                image.samples[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<uint8_t>(std::min(255, smooth / 2 + 40 + detail));
            }
    return image;
}

// noise is the largest amount added to or taken from a sample. At 0 or below, both the grain and
// the raised blocks are left out, and what remains are smooth ramps that do not depend on seed.
Image8 GrainyPicture(int width, int height, int seed, int noise, bool gray) {
    Image8 image;
    image.width = width;
    image.height = height;
    image.channels = gray ? 1 : 3;
    image.samples.reserve(static_cast<std::size_t>(width) * height * image.channels);
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < image.channels; ++c) {
                // The top byte of this linear congruential state is used below, because the low
                // bits of such a generator repeat after short periods.
                state = state * 1664525u + 1013904223u;
                int v = (x * (60 + 50 * c) / std::max(1, width)) + (y * (200 - 40 * c) / std::max(1, height));
                // Blocks 9 pixels wide and 7 high, one in three along a row or column, are raised
                // by 70; seed shifts them sideways.
                if (noise > 0 && ((x + seed) / 9 + y / 7) % 3 == 0) v += 70;  // edges
                // For noise 10 the remainder modulo 21 is 0 to 20, so the change is -10 to 10; the
                // clamp below then keeps the sum within a byte.
                if (noise > 0) v += static_cast<int>(state >> 24) % (2 * noise + 1) - noise;
                image.samples.push_back(static_cast<uint8_t>(std::clamp(v, 0, 255)));
            }
    return image;
}

Image8 GradientPicture(int width, int height) {
    Image8 image;
    image.width = width;
    image.height = height;
    image.samples.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red rises across the picture and green down it: at width 5, x = 2 gives 2 * 255 / 4
            // = 127. A width or height of 1 would divide by zero without the test.
            image.samples.push_back(static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1)));
            image.samples.push_back(static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)));
            image.samples.push_back(static_cast<uint8_t>((x * 7 + y * 13) & 0xff));
        }
    return image;
}

// The options go into the shell command unquoted, so that they split into separate arguments; a
// path among them must be quoted by the caller, as RefinementScanFlood does. The two paths here
// are quoted below.
std::string Cjpeg(const std::string& path, const Image8& image, const std::string& options) {
    // The source sits beside the JPEG under a name derived from it (a.jpg gives a.jpg.ppm). It is
    // removed before the status is looked at, so a failed run does not leave it behind.
    const std::string pnm = path + (image.channels == 1 ? ".pgm" : ".ppm");
    WritePnm(pnm, image);
    const int status = RunCommand("cjpeg " + options + " -outfile " + ShellQuote(path) + " " + ShellQuote(pnm));
    std::remove(pnm.c_str());
    if (status != 0) throw std::runtime_error("cjpeg " + options + " failed for " + path);
    return path;
}

std::string Cjpeg(const TempDir& dir, const std::string& name, const Image8& image, const std::string& options) {
    return Cjpeg(dir.Path(name), image, options);
}

namespace {

// djpeg exits with 2 after warnings (such as a premature end of data), 1 on errors.
Image8 RunDjpeg(const TempDir& dir, const std::string& jpegPath, const std::string& options, bool warningsFail) {
    // Each call writes the same file name in dir, so two decodes must not share a dir at the same
    // time.
    const std::string out = dir.Path("djpeg-out.pnm");
    const int status = RunCommand("djpeg " + options + " -pnm -outfile " + ShellQuote(out) + " " +
                                  ShellQuote(jpegPath) + " 2>/dev/null");
    // The result is a wait status, so the exit code counts only if the command ended by itself.
    const bool accepted =
        WIFEXITED(status) && (WEXITSTATUS(status) == 0 || (!warningsFail && WEXITSTATUS(status) == 2));
    if (!accepted) throw std::runtime_error("djpeg " + options + " failed on " + jpegPath);
    return ReadPnm(out);
}

}  // namespace

// Accepts a picture that djpeg decoded with warnings, so a damaged file can still be compared;
// DjpegPixels and DecodedSizeOf refuse it.
Image8 Djpeg(const TempDir& dir, const std::string& jpegPath, const std::string& options) {
    return RunDjpeg(dir, jpegPath, options, false);
}

std::string MakeJpeg(const std::string& path, int width, int height, const std::string& cjpegOptions) {
    return Cjpeg(path, GradientPicture(width, height), cjpegOptions);
}

std::vector<uint8_t> MakePhoto(const std::string& path, int width, int height, int seed, int noise,
                               const std::string& cjpegOptions, bool gray) {
    Cjpeg(path, GrainyPicture(width, height, seed, noise, gray), cjpegOptions);
    return ReadBytes(path);
}

// The size returned is the one after scaling: a denominator of 2 gives about half the width and
// height. Words leaves the top byte 0, so setting it makes each pixel an opaque 0xFFRRGGBB.
std::vector<uint32_t> DjpegPixels(const std::string& jpegPath, int* width, int* height, int scaleDenominator) {
    const TempDir dir;
    const Image8 decoded = RunDjpeg(dir, jpegPath, "-dct float -scale 1/" + std::to_string(scaleDenominator), true);
    *width = decoded.width;
    *height = decoded.height;
    std::vector<uint32_t> words = Words(decoded);
    for (uint32_t& word : words)
        word |= 0xFF000000u;
    return words;
}

// Decodes the whole file instead of reading the size from its header, because a file cut short may
// still have a sound header; djpeg's warning then gives nullopt here.
std::optional<DecodedSize> DecodedSizeOf(const std::string& jpegPath) {
    try {
        const TempDir dir;
        const Image8 decoded = RunDjpeg(dir, jpegPath, "-dct float", true);
        return DecodedSize{decoded.width, decoded.height};
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Returns the quantization table segments whole, marker and length included, joined in file order,
// so two files can be compared by comparing strings.
std::string QuantTables(const std::string& jpegPath) {
    const std::string data = ReadText(jpegPath);
    std::string tables;
    size_t pos = 2;  // after SOI
    while (pos + 4 <= data.size() && static_cast<unsigned char>(data[pos]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(data[pos + 1]);
        if (marker == 0xDA) break;  // start of scan: no tables after it in our files
        const size_t length =
            (static_cast<unsigned char>(data[pos + 2]) << 8) | static_cast<unsigned char>(data[pos + 3]);
        // The length counts its own two bytes but not the marker's: a length of 67 copies 69 bytes
        // and moves on by 69.
        if (marker == 0xDB) tables += data.substr(pos, 2 + length);
        pos += 2 + length;
    }
    return tables;
}

// The tables follow from the quality setting and not from the pixels, so a flat 8 x 8 picture is
// enough to obtain them.
std::string CjpegQuantTables(int quality) {
    const TempDir dir;
    Image8 grey;
    grey.width = grey.height = 8;
    grey.samples.assign(8 * 8 * 3, 0x80);
    return QuantTables(Cjpeg(dir, "q.jpg", grey, "-dct float -quality " + std::to_string(quality) + " -baseline"));
}

// Inserts an APP1 segment right after SOI and leaves the rest as it is, so jpeg must hold at least
// those two bytes. The TIFF part has one directory with one entry: tag 0x0112, type SHORT, count
// 1, and the value padded to four bytes.
std::vector<uint8_t> WithExifOrientation(const std::vector<uint8_t>& jpeg, uint16_t value, bool bigEndian) {
    auto u16 = [&](uint16_t v) {
        return bigEndian ? std::vector<uint8_t>{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}
                         : std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    };
    auto u32 = [&](uint32_t v) {
        std::vector<uint8_t> hi = u16(static_cast<uint16_t>(v >> 16)), lo = u16(static_cast<uint16_t>(v));
        // Little-endian puts the low half first: 8 becomes 08 00 00 00, where big-endian gives 00
        // 00 00 08.
        if (!bigEndian) std::swap(hi, lo);
        hi.insert(hi.end(), lo.begin(), lo.end());
        return hi;
    };
    std::vector<uint8_t> tiff = bigEndian ? std::vector<uint8_t>{'M', 'M'} : std::vector<uint8_t>{'I', 'I'};
    for (const auto& part : {u16(42), u32(8), u16(1), u16(0x0112), u16(3), u32(1), u16(value), u16(0), u32(0)})
        tiff.insert(tiff.end(), part.begin(), part.end());
    std::vector<uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    // JPEG segment lengths are big-endian whichever order the TIFF part uses. Its 26 bytes, the 6
    // of the Exif mark and the length's own 2 make 34, written as 00 22.
    const std::size_t length = payload.size() + 2;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Walks the upright picture and fetches each pixel from the stored one, so no output pixel is left
// unset. Orientation 1 copies the picture; 5 to 8 exchange width and height, and the caller's size
// is updated to match.
std::vector<uint32_t> Upright(const std::vector<uint32_t>& stored, int* width, int* height, int orientation) {
    const int w = *width, h = *height;
    const bool swap = orientation >= 5;
    const int uw = swap ? h : w, uh = swap ? w : h;
    std::vector<uint32_t> out(stored.size());
    for (int y = 0; y < uh; ++y)
        for (int x = 0; x < uw; ++x) {
            // Which stored pixel is seen at upright (x, y).
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    // A stored 3 x 2 picture becomes 2 x 3 here, and its top left pixel comes from
                    // sx = 0, sy = 1, the stored bottom left: a quarter turn clockwise.
                    sx = y;
                    sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y;
                    sy = x;
                    break;
                default:
                    break;
            }
            out[static_cast<std::size_t>(y) * uw + x] = stored[static_cast<std::size_t>(sy) * w + sx];
        }
    *width = uw;
    *height = uh;
    return out;
}

// The product alone would repeat every 256 bytes; i / 251 makes bytes 256 apart differ (byte 0 is
// 0, byte 256 is 1), so swapped or repeated pieces of a profile show up.
std::vector<uint8_t> TestIccProfile(std::size_t size) {
    std::vector<uint8_t> profile(size);
    for (std::size_t i = 0; i < size; ++i)
        profile[i] = static_cast<uint8_t>(i * 131 + i / 251);
    return profile;
}

std::vector<uint8_t> WithFrameSize(const std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height) {
    std::vector<uint8_t> out = jpeg;
    for (std::size_t i = 0; i + 9 < out.size(); ++i)
        if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
            // Marker, length and precision take five bytes, so the height comes at i + 5 and the
            // width at i + 7, both big-endian: 1500 is 05 DC. The scan data stays as it was and no
            // longer matches the declared size.
            out[i + 5] = static_cast<uint8_t>(height >> 8);
            out[i + 6] = static_cast<uint8_t>(height);
            out[i + 7] = static_cast<uint8_t>(width >> 8);
            out[i + 8] = static_cast<uint8_t>(width);
            return out;
        }
    throw std::runtime_error("WithFrameSize: no frame header");
}

// Puts COM segments right after SOI until they take up at least `bytes` bytes, headers included; 0
// adds none.
std::vector<uint8_t> WithComments(const std::vector<uint8_t>& jpeg, std::size_t bytes) {
    std::vector<uint8_t> comments;
    while (comments.size() < bytes) {
        // A segment's length field holds at most 65535 and counts its own two bytes. For 70000 the
        // first segment takes 65537 bytes with its marker, and the second has length 4465, for
        // 70004 in all.
        const std::size_t length = std::min<std::size_t>(65535, bytes - comments.size() + 2);
        comments.insert(comments.end(), {0xFF, 0xFE, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        comments.insert(comments.end(), length - 2, 'x');
    }
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), comments.begin(), comments.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Builds a small progressive JPEG with very many scans: a flat picture whose first scan is emptied
// of data and whose last, a refinement scan, is repeated until there are `scans` of them.
std::vector<uint8_t> RefinementScanFlood(const TempDir& dir, int width, int height, int scans) {
    const std::string script = dir.Path("flood-scans.txt");
    // The script sends the DC values, then AC coefficients 1 to 63 without their lowest bit, then
    // a refinement scan that adds this bit. That one must come last, as it is the scan repeated.
    WriteText(script, "0: 0 0 0 0;\n0: 1 63 0 1;\n0: 1 63 1 0;\n");
    Image8 flat{width, height, 1, {}};
    flat.samples.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 120);
    const std::vector<uint8_t> jpeg =
        ReadBytes(Cjpeg(dir, "flood-source.jpg", flat, "-grayscale -quality 75 -scans " + ShellQuote(script)));
    // The first scan's entropy-coded data runs from the end of its header to the next marker that
    // is neither a stuffed zero nor a restart marker; cutting it out leaves the scan empty.
    std::size_t i = 2;
    // Goes from segment to segment by their lengths, so an FF DA pair inside a table is not taken
    // for the scan header.
    while (i + 3 < jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA))
        i += 2 + ((static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    if (i + 3 >= jpeg.size()) throw std::runtime_error("RefinementScanFlood: no scan");
    const std::size_t data = i + 2 + ((static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    std::size_t next = data;
    while (next + 1 < jpeg.size() &&
           !(jpeg[next] == 0xFF && jpeg[next + 1] != 0x00 && (jpeg[next + 1] < 0xD0 || jpeg[next + 1] > 0xD7)))
        ++next;
    // Keeps everything up to the end of the first scan's header and goes on at the next marker, so
    // the later scans stay whole.
    std::vector<uint8_t> emptied(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(data));
    emptied.insert(emptied.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(next), jpeg.end());
    return WithRepeatedLastScan(emptied, scans);
}

// Returns the JPEG with its last scan repeated before EOI until it has `scans` scans in all;
// throws when the segments do not line up or when a scan or EOI is absent.
std::vector<uint8_t> WithRepeatedLastScan(const std::vector<uint8_t>& jpeg, int scans) {
    // Walks the segments; after each SOS the entropy-coded data runs to the next marker that is
    // neither a stuffed zero nor a restart marker.
    std::vector<std::size_t> starts;  // where each SOS begins
    std::size_t end = 0;              // where EOI begins
    std::size_t i = 2;
    while (i + 1 < jpeg.size()) {
        if (jpeg[i] != 0xFF) throw std::runtime_error("WithRepeatedLastScan: no marker where one belongs");
        const uint8_t marker = jpeg[i + 1];
        if (marker == 0xD9) {
            end = i;
            break;
        }
        if (i + 3 >= jpeg.size()) break;
        const std::size_t length = (static_cast<std::size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (marker == 0xDA) starts.push_back(i);
        i += 2 + length;
        // Other segments end where their length says; only a scan is followed by data of unstated
        // length, whose end has to be searched for.
        if (marker != 0xDA) continue;
        while (i + 1 < jpeg.size() &&
               !(jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7)))
            ++i;
    }
    if (starts.empty() || end == 0) throw std::runtime_error("WithRepeatedLastScan: no scan, or no end");
    // Runs from the last SOS to EOI, so each copy has its header as well as its data.
    const std::vector<uint8_t> last(jpeg.begin() + static_cast<std::ptrdiff_t>(starts.back()),
                                    jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    // Counting starts at the scans already there: 3 in the file and 5 asked for add 2 copies, and
    // asking for 3 or fewer returns the file unchanged.
    for (int k = static_cast<int>(starts.size()); k < scans; ++k)
        out.insert(out.end(), last.begin(), last.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
    return out;
}
