#include "jpeg/filekind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

bool StartsWith(const uint8_t* data, std::size_t size, const char* magic, std::size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

// An ISO base media file: a first box "ftyp" whose brands (the major one and the compatible
// ones) say what it holds.
FileKind SniffIsoBrands(const uint8_t* data, std::size_t size) {
    if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0) return FileKind::Unknown;
    std::size_t boxSize =
        (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) | (std::size_t{data[2]} << 8) | data[3];
    if (boxSize < 16 || boxSize > size) boxSize = size;
    bool heif = false;
    for (std::size_t at = 8; at + 4 <= boxSize; at += at == 8 ? 8 : 4) {  // major brand, version, compatible
        const char* brand = reinterpret_cast<const char*>(data + at);
        if (std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0) return FileKind::Avif;
        static constexpr const char* kHeifBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
        for (const char* h : kHeifBrands)
            heif = heif || std::memcmp(brand, h, 4) == 0;
    }
    return heif ? FileKind::Heif : FileKind::Unknown;
}

// Bytes in memory, read where asked; -1 past the end.
class MemoryBytes {
public:
    MemoryBytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int At(uint64_t at) { return at < size_ ? data_[at] : -1; }

private:
    const uint8_t* data_;
    std::size_t size_;
};

// An open file's bytes, read where asked through a window of a few kilobytes; -1 past the end
// or where the file cannot be read.
class FileBytes {
public:
    FileBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}
    int At(uint64_t at) {
        if (at >= size_) return -1;
        if (at < start_ || at >= start_ + filled_) {
            ssize_t got;
            do {
                got = ::pread(fd_, window_, sizeof window_, static_cast<off_t>(at));
            } while (got < 0 && errno == EINTR);
            start_ = at;
            filled_ = got > 0 ? static_cast<uint64_t>(got) : 0;
            if (filled_ == 0) return -1;
        }
        return window_[at - start_];
    }

private:
    int fd_;
    uint64_t size_;
    uint64_t start_ = 0;
    uint64_t filled_ = 0;
    uint8_t window_[4096];
};

// Walks a JPEG's segments from after SOI to the first scan, as libjpeg's marker reader would.
template <typename Bytes>
FileKind SniffJpegSegments(Bytes& bytes) {
    uint64_t at = 2;
    for (;;) {
        int byte = bytes.At(at);
        while (byte >= 0 && byte != 0xFF)
            byte = bytes.At(++at);  // libjpeg skips such bytes too (with a warning)
        while (byte == 0xFF)
            byte = bytes.At(++at);  // fill bytes
        if (byte < 0) return FileKind::JpegCutBeforePicture;
        const auto marker = static_cast<uint8_t>(byte);
        ++at;
        if (marker == 0xDA) return FileKind::JpegWithPicture;
        if (marker == 0xD9) return FileKind::JpegWithoutPicture;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        const int high = bytes.At(at), low = bytes.At(at + 1);
        if (high < 0 || low < 0) return FileKind::JpegCutBeforePicture;
        at += (static_cast<uint64_t>(high) << 8) | static_cast<uint64_t>(low);
    }
}

// What the first bytes say; a JPEG's segments are walked through `bytes`.
template <typename Bytes>
FileKind SniffKind(const uint8_t* data, std::size_t size, Bytes& bytes) {
    if (size == 0) return FileKind::Empty;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return SniffJpegSegments(bytes);
    if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) return FileKind::Png;
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) return FileKind::Gif;
    if (StartsWith(data, size, "RIFF", 4) && size >= 12 && std::memcmp(data + 8, "WEBP", 4) == 0) return FileKind::WebP;
    if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4)) return FileKind::Tiff;
    if (StartsWith(data, size, "BM", 2)) return FileKind::Bmp;
    return SniffIsoBrands(data, size);
}

}  // namespace

FileKind SniffFileKind(const uint8_t* data, std::size_t size) {
    MemoryBytes bytes(data, size);
    return SniffKind(data, size, bytes);
}

FileKind SniffFileKindOf(int fd, uint64_t size) {
    // The first bytes hold every magic number and a whole ftyp box; a JPEG's segments may go on
    // far beyond them, and are walked through the file.
    uint8_t head[4096];
    const std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(size, sizeof head));
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(fd, head + got, wanted - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    FileBytes bytes(fd, size);
    return SniffKind(head, got, bytes);
}
