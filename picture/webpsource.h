#pragma once

#include <cstdint>
#include <memory>

#include "picture/openedfile.h"
#include "picture/picturesource.h"

// A WebP file as a picture source, read through libwebp: a still picture, lossy (with or without
// an alpha chunk) or lossless, or the first frame of an animation over its transparent canvas, as
// libwebp's animation decoder draws it. Alpha is composited over white (picture/alphaover.h). The
// file is read by position, only its picture's chunks are handed to libwebp, in pieces of
// kReadPiece bytes, and rows go to the sink as libwebp finishes them.
std::unique_ptr<PictureSource> OpenWebpPicture(std::unique_ptr<OpenedFile> file, const PictureRequest& request);

// What a WebP file's bytes can describe, against the picture its header claims, in the shape of
// jpeg/claimedsize.h: a decode that needs more than claimedsize::kUnprovenMemory, or a picture of
// more than claimedsize::kUnprovenPixels, is refused unless the picture's data (its ALPH, VP8 and
// VP8L chunks; an animation's frames) has at least one byte for so many pixels of its coding. An
// animation's picture is its canvas, which costs its rows whatever few pixels the first frame has.
//
// Lossy: every 16 x 16 macroblock spends at least its two intra modes in the first partition,
// coded with fixed probabilities (about 3.4 bits), so no lossy file describes more than about 600
// pixels a byte. Measured with bench/webpclaimedsize (bench/RESULTS.md): cwebp's flat pictures
// reach 561 pixels a byte, bands of flat colour and smooth gradients 288, the wallpaper
// photographs (at a quarter of their size) 198 at quality 10. 4096 keeps 7 times the flattest
// file's need, so the rule refuses no lossy file that can exist.
//
// Lossless: a picture of one colour, or anything that trivial Huffman codes and backward
// references describe, costs next to nothing (cwebp writes 4096 x 4096 of one colour in 704
// bytes, 23 800 pixels a byte), so no rate holds for every whole file. The bound keeps what a file
// of a kilobyte may make a decode take below kUnprovenMemory (a lossless decode holds 8.75 bytes a
// pixel and at most 2 MiB of tables: 4096 x 1024 pixels take 39 MB), and is 1.7 times what cwebp
// made of bands of flat colour (2469 pixels a byte), 2 times a smooth gradient (1994), 118 times
// a screen of panels and text (35) and 270 times the photographs (15). A flat lossless picture
// whose decode needs more than kUnprovenMemory (above some 7 million pixels) is refused.
namespace webpclaim {

inline constexpr uint64_t kLossyPixelsPerByte = 4096;
inline constexpr uint64_t kLosslessPixelsPerByte = 4096;

// Whether dataBytes of a coding at pixelsPerByte can describe `pixels`.
inline bool CanDescribe(uint64_t pixels, uint64_t dataBytes, uint64_t pixelsPerByte) {
    return pixels / pixelsPerByte <= dataBytes;
}

}  // namespace webpclaim
