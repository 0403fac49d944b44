#pragma once

#include <cstddef>
#include <cstdint>

// What a file is, told from its first bytes (and, for a JPEG, from its segments up to the first
// scan): for a report that says why libjpeg refused it.
enum class FileKind {
    Empty,
    Png,
    Gif,
    WebP,
    Tiff,
    Heif,  // an ISO box file (ftyp) with a HEIF brand
    Avif,  // an ISO box file with an AVIF brand
    Bmp,
    JpegWithoutPicture,    // an end-of-image marker before the first scan
    JpegCutBeforePicture,  // the data ends before the first scan
    JpegWithPicture,       // a first scan is there
    Unknown,
};

FileKind SniffFileKind(const uint8_t* data, std::size_t size);
// The same for an open file of `size` bytes, read by position a few kilobytes at a time: only
// its first bytes and, for a JPEG, its segments' headers up to the first scan.
FileKind SniffFileKindOf(int fd, uint64_t size);
