#include "jpeg/filekind.h"

#include <cstring>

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

// Walks a JPEG's segments from after SOI to the first scan, as libjpeg's marker reader would.
FileKind SniffJpegSegments(const uint8_t* data, std::size_t size) {
    std::size_t at = 2;
    for (;;) {
        while (at < size && data[at] != 0xFF)
            ++at;  // libjpeg skips such bytes too (with a warning)
        while (at < size && data[at] == 0xFF)
            ++at;  // fill bytes
        if (at >= size) return FileKind::JpegCutBeforePicture;
        const uint8_t marker = data[at++];
        if (marker == 0xDA) return FileKind::JpegWithPicture;
        if (marker == 0xD9) return FileKind::JpegWithoutPicture;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (at + 2 > size) return FileKind::JpegCutBeforePicture;
        at += (std::size_t{data[at]} << 8) | data[at + 1];
    }
}

}  // namespace

FileKind SniffFileKind(const uint8_t* data, std::size_t size) {
    if (size == 0) return FileKind::Empty;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return SniffJpegSegments(data, size);
    if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) return FileKind::Png;
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) return FileKind::Gif;
    if (StartsWith(data, size, "RIFF", 4) && size >= 12 && std::memcmp(data + 8, "WEBP", 4) == 0) return FileKind::WebP;
    if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4)) return FileKind::Tiff;
    if (StartsWith(data, size, "BM", 2)) return FileKind::Bmp;
    return SniffIsoBrands(data, size);
}
