#pragma once
// JPEG fixtures and oracles from cjpeg and djpeg (libjpeg-turbo-progs): pictures as PNM
// samples, cjpeg's file for a picture and options, djpeg's pixels for a file, and the
// quantization tables a file carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

// 8-bit samples as a PNM file holds them: rows top first, 1 (PGM) or 3 (PPM) per pixel.
struct Image8 {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> samples;
};

void WritePnm(const std::string& path, const Image8& image);
Image8 ReadPnm(const std::string& path);

// Pixels 0x00RRGGBB, rows top first (grey PNMs give equal channels).
std::vector<uint32_t> Words(const Image8& image);
Image8 FromWords(const std::vector<uint32_t>& words, int width, int height);

// A photo-like test picture: smooth gradients plus fine detail, different per seed.
Image8 TestPicture(int width, int height, int seed, int channels = 3);
// Gradients and, with noise > 0, edges and grain of that amplitude: with much grain a
// picture compresses far worse than without, which the full-disk tests rely on.
Image8 GrainyPicture(int width, int height, int seed, int noise, bool gray = false);
// Red rising to the right, green downwards, blue a fine pattern: any size, cheap to encode.
Image8 GradientPicture(int width, int height);

// Writes `image` as PNM beside `path`, runs "cjpeg options" on it into `path` and removes the
// PNM; returns `path`. Throws std::runtime_error when cjpeg fails.
std::string Cjpeg(const std::string& path, const Image8& image, const std::string& options);
// The same into dir/name.
std::string Cjpeg(const TempDir& dir, const std::string& name, const Image8& image, const std::string& options);
// Runs "djpeg options -pnm" on a JPEG file (a warning, such as a premature end of data, is
// no failure) and reads the result through dir. Throws std::runtime_error on an error.
Image8 Djpeg(const TempDir& dir, const std::string& jpegPath, const std::string& options);

// A small JPEG of GradientPicture at `path`; returns `path`.
std::string MakeJpeg(const std::string& path, int width, int height, const std::string& cjpegOptions = "-quality 90");
// A JPEG of GrainyPicture at `path`; returns the file's bytes.
std::vector<uint8_t> MakePhoto(const std::string& path, int width, int height, int seed, int noise,
                               const std::string& cjpegOptions, bool gray = false);

// The pixels djpeg -dct float gives for `jpegPath` (with -scale 1/scaleDenominator), as RGB32
// words 0xFFRRGGBB, rows top first; a warning counts as a failure here and throws.
std::vector<uint32_t> DjpegPixels(const std::string& jpegPath, int* width, int* height, int scaleDenominator = 1);

// The JPEG file `jpeg` with its frame header (baseline or progressive) made to claim
// width x height; the data stays that of the real picture, so it ends early.
std::vector<uint8_t> WithFrameSize(const std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height);
// The progressive JPEG file `jpeg` with its last scan repeated until the file has `scans` scans:
// each copy is a scan libjpeg reads again in full, whatever few bytes it has.
std::vector<uint8_t> WithRepeatedLastScan(const std::vector<uint8_t>& jpeg, int scans);
// The JPEG file `jpeg` with comment segments after its start of image, `bytes` of them in all:
// bytes that describe nothing, for a file whose size alone must pass a check.
std::vector<uint8_t> WithComments(const std::vector<uint8_t>& jpeg, std::size_t bytes);
// A progressive grey JPEG of one flat shade, width x height, made by cjpeg in `dir` with a DC scan,
// one AC scan and one AC refinement scan, whose DC scan then loses its data and whose refinement
// scan is repeated until the file has `scans` scans. Every refinement scan is a pass over every
// block that costs a few dozen bytes of end-of-band runs: a file of little data and much work.
std::vector<uint8_t> RefinementScanFlood(const TempDir& dir, int width, int height, int scans);
// The JPEG file `jpeg` with an EXIF APP1 segment right after SOI whose first IFD holds one
// Orientation entry (tag 0x0112, SHORT) of `value`, in Motorola or Intel byte order.
std::vector<uint8_t> WithExifOrientation(const std::vector<uint8_t>& jpeg, uint16_t value, bool bigEndian = true);
// The pixels of a picture as EXIF orientation `orientation` (1 to 8) shows it, upright, gathered
// pixel by pixel from where each upright pixel is stored; *width and *height become the upright
// size.
std::vector<uint32_t> Upright(const std::vector<uint32_t>& stored, int* width, int* height, int orientation);
// A stand-in ICC profile of `size` bytes (only its bytes matter to libjpeg and to cjpeg -icc).
std::vector<uint8_t> TestIccProfile(std::size_t size);

struct DecodedSize {
    int width = 0;
    int height = 0;
};
// The size djpeg decodes, or nothing when djpeg fails or warns (a file cut short).
std::optional<DecodedSize> DecodedSizeOf(const std::string& jpegPath);

// The bytes of every DQT segment of a JPEG file, in file order.
std::string QuantTables(const std::string& jpegPath);
// The DQT segments cjpeg writes at `quality` with baseline tables.
std::string CjpegQuantTables(int quality);
