#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jpeg/jpegdamage.h"
#include "jpeg/openfolder.h"
#include "jpeg/outputfile.h"

// Receives decoded rows, top row first, as red, green, blue bytes (3 per pixel).
class JpegRowSink {
public:
    virtual ~JpegRowSink() = default;
    // Once the output size is known, before the first row; may throw.
    virtual void Begin(int32_t width, int32_t height) = 0;
    // Where the row (counted from the top) is to be written: width × 3 bytes that stay the
    // sink's until RowDone for that row. Called between libjpeg calls: may throw only
    // std::bad_alloc, which ends the decoding.
    virtual uint8_t* RowBuffer(int32_t row) = 0;
    virtual void RowDone(int32_t row) = 0;
    // A flag that another thread may set when the picture is no longer wanted: the decode then
    // ends with a failure at the next row or pass instead of going on. None by default.
    virtual const std::atomic<bool>* StopFlag() const { return nullptr; }
    // The memory the sink will keep for a picture of width x height that grows with its size
    // (a picture kept whole); 0 by default. Asked before decoding starts, so that a file whose
    // bytes cannot describe such a picture is refused before anything is allocated
    // (jpeg/claimedsize.h).
    virtual uint64_t HeldBytes(int32_t width, int32_t height) const {
        (void)width;
        (void)height;
        return 0;
    }
};

// Encodes an image given one row at a time, top row first, as red, green, blue bytes (3 per
// pixel), with the settings of EncodeJpegFile, fully in memory. Every failure throws
// JpegFailure (memory may also throw std::bad_alloc); the libjpeg object is destroyed on
// every path.
class JpegRowEncoder {
public:
    // A non-empty iccProfile is written whole after the JFIF segment, in APP2 segments as
    // libjpeg's jpeg_write_icc_profile lays it out.
    JpegRowEncoder(int32_t width, int32_t height, uint8_t quality, bool progressive,
                   std::vector<uint8_t> iccProfile = {});
    ~JpegRowEncoder();
    JpegRowEncoder(const JpegRowEncoder&) = delete;
    JpegRowEncoder& operator=(const JpegRowEncoder&) = delete;

    // The next row, width × 3 bytes; the first call starts the compression.
    void WriteRow(const uint8_t* rgb);
    // After the last row: the stream. A width or height of 0 gives an empty stream.
    std::vector<uint8_t> Finish();
    // May be called from another thread: a WriteRow or Finish under way, or the next one,
    // ends with a failure instead of going on (libjpeg checks between rows and passes).
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The JPEG image object: one file (kept open and read again by each decode) or bytes in memory,
// its header size and, once decoded or handed over, its pixels. Every failure throws JpegFailure
// (memory may also throw std::bad_alloc). libjpeg objects live only inside one operation and are
// destroyed on every path.
class TJPEGImage {
public:
    enum class ColorDepth { Color24, Palette8 };

    // A different value drops the pixels, so the next DecodeJpeg decodes again.
    void SetColorDepth(ColorDepth depth);
    void SetGrayscale(bool grayscale);
    ColorDepth GetColorDepth() const { return depth_; }
    bool Grayscale() const { return grayscale_; }

    // Decoding at 1/denominator of the size in each direction (1, 2, 4 or 8; libjpeg's scaled
    // decoding, each side rounded up); 1 at creation. A different value drops the pixels.
    // Only the preview decodes smaller; a conversion always decodes at full size.
    void SetScaleDenominator(int denominator);
    int ScaleDenominator() const { return scaleDenominator_; }

    // Stored unchanged; libjpeg counts 0 as 1 and anything above 100 as 100.
    void SetCompressionQuality(uint8_t quality) { quality_ = quality; }
    uint8_t CompressionQuality() const { return quality_; }

    // What a load reads besides the headers, for a conversion asked to keep it; off at
    // creation. The window reads neither.
    void SetReadOrientation(bool read) { readOrientation_ = read; }
    void SetReadIccProfile(bool read) { readIccProfile_ = read; }

    // Opens the file and parses its headers, reading the file only up to its first scan (no
    // pixel is decoded). The file stays open with the object, and each decode reads it again
    // as a stream through a buffer of at most kReadBuffer bytes, up to its end-of-image marker:
    // memory follows what is decoded, never the file's size. A file that cannot be opened
    // leaves the object as it was; any later failure leaves the file without pixels and a size
    // of 0 × 0. An empty file loads with a size of 0 × 0.
    void LoadJpegFile(const std::string& path);
    // LoadJpegFile's results and failures, with the same texts, keeping nothing of the file:
    // for the size of a listed file. The object then has no file data to decode.
    void LoadJpegHeader(const std::string& path);
    // The same from bytes in memory, which the object keeps and decodes from.
    void LoadJpegData(std::vector<uint8_t> data);

    // The most a decode of a loaded file holds of it at once.
    static constexpr std::size_t kReadBuffer = 64 * 1024;

    // The pixels' size when the object has pixels, otherwise the header size.
    int32_t Width() const;
    int32_t Height() const;
    // Set by a successful parse of a non-empty file: multiple scans (progressive, or a
    // first scan without all components). A later encode writes a progressive file then.
    bool Progressive() const { return progressive_; }
    bool HasPixels() const { return pixels_.has_value(); }
    // Set by a load that was asked to read them: the EXIF orientation (1 to 8, TIFF 6.0
    // meanings; 1 when there is none, or when not asked) and the ICC profile (empty when there is
    // none, or when not asked).
    int Orientation() const { return orientation_; }
    const std::vector<uint8_t>& IccProfile() const { return iccProfile_; }
    // The bytes held in memory: those given to LoadJpegData, or an encoding's stream; empty
    // after LoadJpegFile, which keeps the file open instead.
    const std::vector<uint8_t>& FileData() const { return fileData_; }
    // The bytes a decode reads from (the loaded file's size, or FileData's), against which
    // jpeg/claimedsize.h weighs what the header claims.
    uint64_t SourceBytes() const;
    // The memory the source takes while a decode runs: FileData, or the read buffer.
    uint64_t SourceMemory() const;

    // The most scans a decode reads: a file with more fails, since each scan costs a pass over
    // the whole coefficient buffer whatever few bytes it has. A small file's picture may allow
    // fewer (claimedsize::ScansWithin); the failure names the limit that applied.
    static constexpr int kScanLimit = 500;

    // Decodes the loaded data at full size (or at the scale set), once per load. On failure the object keeps
    // what exists (0 × 0 before the output size is known, else the full size with the
    // rows decoded so far) and does not decode again.
    void DecodeJpeg();
    // The same decoding, with the same settings and failures, streamed: each row goes to
    // the sink as it is decoded and the object keeps no pixels (a conversion never needs the
    // whole image at once). Returns the first damage warning, if libjpeg gave one: the picture
    // is complete, with the lost part grey.
    std::optional<JpegDamage> DecodeJpegRows(JpegRowSink& sink) const;

    // Writes Width() words 0x00RRGGBB of the pixel row counted from the top; palette
    // pixels go through the palette. Requires pixels.
    void CopyRow32(int32_t row, uint32_t* out) const;

    // Hand-over of an image to encode, rows top first, words 0x??RRGGBB (top byte
    // ignored). Copies the words and drops the file data.
    void Assign(const uint32_t* topDownWords, int32_t width, int32_t height);

    // Encodes the pixels at the compression quality (progressive when Progressive()) fully
    // in memory, and only then writes the stream to a new file in the destination's folder
    // and renames it over the destination, so a failed encode or a write that stops half-way
    // (a full disk) never empties or truncates an existing file. Where no new file can be
    // made there, or the destination is no regular file, symbolic link or free name, or a
    // read-only file, it fails with the create text and nothing changes; a write, sync or
    // rename that fails gives the stream-write text with the system's reason. A symbolic link
    // is replaced itself, never written through. No pixels, or a width or height of 0,
    // writes an empty file.
    void EncodeJpegFile(const std::string& path);
    // The encoding of EncodeJpegFile without the file: the stream becomes the file data
    // and is returned.
    const std::vector<uint8_t>& EncodeJpegData();
    // The stream becomes the file data and the pixels are dropped, as after an encode.
    void TakeEncoded(std::vector<uint8_t> stream);
    // Writes the file data as EncodeJpegFile writes its stream. With ExistingOutput::Keep,
    // whatever is at path (or appears there while the file is written) stays, nothing is
    // written, and the result is false; with ExistingOutput::Refuse it stays too, and the
    // write fails (FailureFacts::Cause::NameTaken). The folder of path is opened for this write.
    bool WriteJpegFile(const std::string& path, ExistingOutput existing = ExistingOutput::Replace) const;
    // The same, into name in a folder opened once (jpeg/openfolder.h): every step is relative
    // to the folder's descriptor. shown is the path that failures name.
    bool WriteJpegFile(const OpenFolder& folder, const std::string& name, const std::string& shown,
                       ExistingOutput existing = ExistingOutput::Replace) const;

private:
    struct Pixels {
        int32_t width = 0;
        int32_t height = 0;
        bool indexed = false;                 // one palette index per pixel, else red, green, blue
        std::vector<uint8_t> samples;         // rows top first, no gap
        std::array<uint32_t, 256> palette{};  // 0x00RRGGBB
    };

    std::vector<uint8_t> EncodeStream() const;

    // The file LoadJpegFile opened, closed with the last object that shares it.
    struct SourceFile;
    std::shared_ptr<const SourceFile> file_;
    std::vector<uint8_t> fileData_;
    uint32_t headerWidth_ = 0;
    uint32_t headerHeight_ = 0;
    std::optional<Pixels> pixels_;
    ColorDepth depth_ = ColorDepth::Color24;
    bool grayscale_ = false;
    int scaleDenominator_ = 1;
    uint8_t quality_ = 90;
    bool progressive_ = false;
    bool readOrientation_ = false;
    bool readIccProfile_ = false;
    int orientation_ = 1;
    std::vector<uint8_t> iccProfile_;
};
