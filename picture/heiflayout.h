#pragma once

#include <cstdint>

#include "jpeg/filekind.h"
#include "picture/filewindow.h"

// What decoding a HEIF or AVIF file's primary image would make, as the file's own boxes claim it,
// read before libheif reads the file. libheif 1.15 sizes a grid's or an overlay's canvas by the
// derived image's data, decodes a coded image at the size its codec's headers give (every picture
// of it), and decodes a tile each time it is referenced, so the primary image's stated size
// alone says nothing of the work and memory a decode takes. Where the file could be read two
// ways, each figure is the larger.
struct HeifLayout {
    // Every picture the decode makes, counted each time it is made: coded pictures at the larger
    // of their stated and their codec's size, grid and overlay canvases.
    uint64_t decodedPixels = 0;
    // The fewest bytes that can describe those pictures (picture/heifclaims.h): coded pictures at
    // their codec's densest, canvases by their inputs' pictures and what these leave uncovered.
    uint64_t leastBytes = 0;
    // The primary image's picture before its transformations (a derived image's canvas).
    uint64_t primaryPixels = 0;
    // The largest coded picture that is decoded: a tile, the alpha plane, or the primary itself.
    uint64_t largestCodedPixels = 0;
    // The largest picture stated or made anywhere in the decode (the primary's, or a tile's that
    // claims more): what a refusal names.
    uint64_t largestWidth = 0;
    uint64_t largestHeight = 0;
    // Every item's data together, which libheif copies as it reads the file.
    uint64_t itemBytes = 0;
    // The meta boxes together, which libheif keeps parsed.
    uint64_t metaBytes = 0;
    // The most bits a sample of any coded picture that is decoded.
    int bitDepth = 8;
    // A coded picture that is decoded is AV1, whose decoder takes more memory than HEVC's.
    bool av1 = false;
    // The primary image has an alpha plane.
    bool alpha = false;
    // A meta box names a primary image that is an image item; without one, nothing above counts
    // and libheif should refuse the file.
    bool found = false;
};

// Reads the boxes of window's file: its meta boxes whole (at most kMaxMetaBytes together), then of
// the items that the primary image's decode reaches, their data's codec headers. Throws a
// picture failure of kind (picture/picturefailure.h) when a derived image refers to itself or
// nests too deep, when a meta box holds more than libheif should parse, or when the items' data,
// which libheif copies each, adds up to more than twice the file (items sharing their bytes to
// multiply them).
HeifLayout ReadHeifLayout(FileWindow& window, FileKind kind);

// The most bytes of meta boxes that are read, and the most items, data extents, and references
// and property associations between items, that they may list.
inline constexpr uint64_t kMaxMetaBytes = uint64_t{16} << 20;
inline constexpr uint64_t kMaxItems = 65536;
inline constexpr uint64_t kMaxExtents = 65536;
inline constexpr uint64_t kMaxReferences = uint64_t{1} << 20;
