/*
 * Carries test pictures between memory, files and the external tools cjpeg and djpeg. Encoding
 * goes from an Image8 through a PNM file to a JPEG path, and decoding goes from a JPEG path
 * through a PNM file back to an Image8. Both directions build a shell line with quoted paths and
 * check its status before using the output. The files live in a TempDir, which must outlive the
 * paths taken from it. A file that cannot be opened or a tool that fails ends in
 * std::runtime_error.
 */
#include "oracle_support.h"

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrino-convert-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so it needs the mutable buffer, and pattern holds the
    // real folder name only after this call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Gives the owner access again in case a test took it away, since remove_all must list the
    // folder and unlink in it. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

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
    if (magic != "P5" && magic != "P6") throw std::runtime_error("not a binary PNM: " + path);
    image.channels = magic == "P5" ? 1 : 3;
    image.width = std::stoi(token());
    image.height = std::stoi(token());
    if (token() != "255") throw std::runtime_error("unexpected maxval in " + path);
    // Exactly one byte is skipped, because a first sample such as 10 or 32 would itself pass for
    // white space.
    ++pos;  // the single blank after maxval
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height * image.channels;
    // A 2x2 P6 picture needs 2 * 2 * 3 = 12 bytes from pos on; bytes beyond those are ignored.
    if (bytes.size() < pos + n) throw std::runtime_error("short PNM " + path);
    image.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                         bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
    return image;
}

Image8 TestPicture(int width, int height, int seed, int channels) {
    Image8 image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.samples.resize(static_cast<std::size_t>(width) * height * channels);
    // One generator state runs through all samples, so the loop order is part of the result: the
    // same size, seed and channels give the same picture.
    uint32_t noise = 2463534242u + static_cast<uint32_t>(seed) * 2654435761u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int smooth =
                    (x * (97 + 31 * c) / (width + 1) + y * (151 - 40 * c) / (height + 1) + 60 * c + seed * 17) % 256;
                // A checkerboard of cells 3 wide and 2 high adds 0 or 24, shifted by one cell from
                // channel to channel, and the noise adds 0 to 15. With a seed of zero or more,
                // samples run from 40 to at most 127 + 40 + 39 = 206.
                const int detail = ((x / 3 + y / 2 + c) % 2) * 24 + static_cast<int>(noise % 16);
                image.samples[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<uint8_t>(std::min(255, smooth / 2 + 40 + detail));
            }
    return image;
}

// This is the raw wait status of std::system: 0 means success, but an exit code of 2 must be
// extracted with WEXITSTATUS, as Djpeg does.
int Run(const std::string& command) { return std::system(command.c_str()); }

std::string Quote(const std::string& path) {
    std::string q = "'";
    for (char ch : path) {
        if (ch == '\'')
            q += "'\\''";
        else
            q += ch;
    }
    return q + "'";
}

std::string Cjpeg(const TempDir& dir, const std::string& name, const Image8& image, const std::string& options) {
    const std::string pnm = dir.Path(name + (image.channels == 1 ? ".pgm" : ".ppm"));
    WritePnm(pnm, image);
    const std::string out = dir.Path(name);
    // The options stay unquoted so that the shell splits them into separate arguments.
    if (Run("cjpeg " + options + " -outfile " + Quote(out) + " " + Quote(pnm)) != 0)
        throw std::runtime_error("cjpeg " + options + " failed");
    return out;
}

Image8 Djpeg(const TempDir& dir, const std::string& jpegPath, const std::string& options) {
    // Every call in the same folder reuses this name, so calls sharing a TempDir must not overlap.
    const std::string out = dir.Path("djpeg-out.pnm");
    // djpeg exits with 2 after warnings (such as a premature end of data), 1 on errors.
    const int status =
        Run("djpeg " + options + " -pnm -outfile " + Quote(out) + " " + Quote(jpegPath) + " 2>/dev/null");
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2))
        throw std::runtime_error("djpeg " + options + " failed on " + jpegPath);
    return ReadPnm(out);
}

std::vector<uint32_t> Words(const Image8& image) {
    std::vector<uint32_t> words(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const uint8_t* s = image.samples.data() + i * image.channels;
        const uint32_t r = s[0], g = image.channels == 1 ? s[0] : s[1], b = image.channels == 1 ? s[0] : s[2];
        words[i] = (r << 16) | (g << 8) | b;
    }
    return words;
}

// Reverses Words for colour pictures; grey ones come back with three equal channels. The sample
// count follows words, so its size must be width * height.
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
