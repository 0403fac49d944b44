#pragma once

#include <cstddef>
#include <cstdint>

// The orientation (1 to 8, with the meanings of TIFF 6.0) that an APP1 segment's EXIF data
// gives its picture, read with libexif. payload is the segment's data after its length field,
// starting with "Exif\0\0". A segment that is no EXIF, a missing or damaged tag, or a value
// outside 1 to 8 gives 1: the picture as stored.
int ExifOrientation(const uint8_t* payload, std::size_t length);
