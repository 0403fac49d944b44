#include "picture/webpsource.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <webp/decode.h>

#include "jpeg/claimedsize.h"
#include "picture/alphaover.h"
#include "picture/picturefailure.h"

namespace {

// The most of the file read at a time: each piece is handed to libwebp, which keeps its own copy.
constexpr std::size_t kReadPiece = 64 * 1024;

// The largest profile a JPEG can carry: 255 APP2 segments of 65519 bytes.
constexpr uint64_t kLargestJpegProfile = uint64_t{255} * 65519u;

// libwebp's decoder state for a lossy picture, which does not grow with its height: per pixel
// column, and a fixed part (bench/RESULTS.md: 96.6 KB in all at 640 pixels wide, 151 bytes a
// column, most of it the loop filter's cache of 36 rows).
constexpr uint64_t kLossyBytesPerColumn = 256;
constexpr uint64_t kLossyFixedBytes = 64 * 1024;

// The Huffman tables of a lossless bitstream (or of a lossless alpha plane), which libwebp
// allocates as it reads them: up to 4628 entries of 4 bytes for each group of codes, and each group
// costs the file at least 20 bits. Measured with valgrind's massif (bench/RESULTS.md), cwebp's
// files take a few hundred kilobytes of tables and transforms at the most (2560 x 1600); the
// allowance covers them with a margin, or what the file's bytes can ask for when that is less. A
// crafted file can make libwebp build more tables than this, up to 18.5 KB for every 20 bits of it:
// memory that follows the file's bytes, not its header's claim, but that no estimate can foresee
// without reading the codes themselves.
constexpr uint64_t kHuffmanGroupBytes = 4628 * 4;
constexpr uint64_t kHuffmanAllowance = 2 * 1024 * 1024;

// libwebp keeps a copy of the data it is given, grown in steps of 4 KiB; while it grows, the old
// copy and the new one are both held.
constexpr uint64_t kLibwebpInputStep = 4096;

uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t Le24(const uint8_t* p) { return Le16(p) | uint32_t{p[2]} << 16; }
uint32_t Le32(const uint8_t* p) { return Le24(p) | uint32_t{p[3]} << 24; }

bool IsTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

[[noreturn]] void ThrowWebp(const std::string& words) { ThrowPictureFailure(FileKind::WebP, words); }

[[noreturn]] void ThrowNotWebp(const std::string& what) { ThrowWebp("the data is not valid WebP (" + what + ")"); }

[[noreturn]] void ThrowEndsEarly() { ThrowWebp("the data ends early"); }

// libwebp's status in words; running out of memory is std::bad_alloc, as for every reader.
[[noreturn]] void ThrowStatus(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            throw std::bad_alloc();
        case VP8_STATUS_INVALID_PARAM:
            ThrowWebp("libwebp refused to decode the picture as its header describes it (invalid parameter)");
        case VP8_STATUS_BITSTREAM_ERROR:
            ThrowNotWebp("bitstream error");
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            ThrowWebp("the data uses a feature that libwebp does not support (unsupported feature)");
        case VP8_STATUS_SUSPENDED:
        case VP8_STATUS_NOT_ENOUGH_DATA:
            ThrowEndsEarly();
        default:
            ThrowWebp("libwebp failed (status " + std::to_string(static_cast<int>(status)) + ")");
    }
}

// Where the picture is in the file and what it is, from the RIFF chunks, read by position.
struct WebpLayout {
    // The picture converted: the canvas of an animation.
    int32_t width = 0;
    int32_t height = 0;
    bool animated = false;
    bool several = false;  // an animation of more than one frame
    // The decoded bitstream's place on the picture: all of it for a still picture, the first
    // frame's rectangle for an animation.
    int32_t frameX = 0;
    int32_t frameY = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    bool lossless = false;
    // Decoded as red, green, blue, alpha: a lossless bitstream (its pixels carry alpha whatever its
    // header says), or a lossy one with an ALPH chunk.
    bool alpha = false;
    // The bytes handed to libwebp: the ALPH chunk of a lossy picture, then its VP8 or VP8L chunk,
    // headers included; libwebp reads such chunks without the RIFF container, as the animation
    // decoder hands it each frame. dataEnd may lie past the end of the file.
    uint64_t dataAt = 0;
    uint64_t dataEnd = 0;
    // The bytes that describe the picture, for the claimed-size rule: the still picture's chunks,
    // or every frame of an animation, as far as the file holds them.
    uint64_t pictureBytes = 0;
    // The first ICCP chunk's payload.
    bool hasProfile = false;
    uint64_t profileAt = 0;
    uint64_t profileSize = 0;
};

// A RIFF chunk: its four-letter tag, where its header is, and its payload's size.
struct Chunk {
    uint8_t tag[4] = {};
    uint64_t at = 0;
    uint64_t size = 0;

    uint64_t PayloadAt() const { return at + 8; }
    uint64_t End() const { return at + 8 + size; }
    // Chunks are laid out at even offsets.
    uint64_t Next() const { return End() + (size & 1u); }
};

// Reads the chunks of the file up to `limit` (the RIFF's end, or the file's when it is shorter)
// through a window of a few kilobytes, so that a file of many small chunks costs few reads.
class ChunkReader {
public:
    ChunkReader(const OpenedFile& file, uint64_t limit) : file_(file), limit_(limit) {}

    uint64_t Limit() const { return limit_; }

    // The n bytes at `at`, all within the limit, or false.
    bool Read(uint64_t at, uint8_t* into, std::size_t n) {
        if (at > limit_ || n > limit_ - at) return false;
        if (n > sizeof window_) return file_.ReadAt(at, into, n) == n;
        if (at < start_ || at + n > start_ + filled_) {
            start_ = at;
            filled_ = file_.ReadAt(at, window_, std::min<uint64_t>(sizeof window_, limit_ - at));
            if (filled_ < n) return false;
        }
        std::memcpy(into, window_ + (at - start_), n);
        return true;
    }

    // The chunk whose header is at `at`, or false when the data ends first.
    bool ChunkAt(uint64_t at, Chunk& chunk) {
        uint8_t header[8];
        if (!Read(at, header, sizeof header)) return false;
        std::memcpy(chunk.tag, header, 4);
        chunk.at = at;
        chunk.size = Le32(header + 4);
        return true;
    }

private:
    const OpenedFile& file_;
    uint64_t limit_;
    uint8_t window_[4096];
    uint64_t start_ = 0;
    uint64_t filled_ = 0;
};

// The bitstream's own size, coding and alpha, from the start of its VP8 or VP8L chunk.
void ReadBitstreamFeatures(ChunkReader& reader, const Chunk& image, WebpLayout& layout) {
    uint8_t head[40];
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(sizeof head, 8 + image.size));
    std::size_t got = want;
    while (got > 0 && !reader.Read(image.at, head, got))
        --got;  // a file cut inside the bitstream's header: libwebp says whether it suffices
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(head, got, &features);
    if (status != VP8_STATUS_OK) ThrowStatus(status);
    layout.frameWidth = features.width;
    layout.frameHeight = features.height;
    layout.lossless = features.format == 2;
}

// A chunk that must lie within the RIFF container, as libwebp requires.
void CheckWithin(const Chunk& chunk, uint64_t riffEnd) {
    if (chunk.End() > riffEnd) ThrowNotWebp("a chunk runs past the end of the RIFF container");
}

// The image chunks of a still picture or a frame from `at` on: an optional ALPH chunk (only a
// lossy bitstream uses it), then VP8 or VP8L. In a frame nothing else may come between them.
void ReadImageChunks(ChunkReader& reader, uint64_t at, uint64_t end, uint64_t riffEnd, bool frame, WebpLayout& layout) {
    bool haveAlpha = false;
    uint64_t alphaAt = 0;
    Chunk chunk;
    while (at < end) {
        if (!reader.ChunkAt(at, chunk)) break;
        CheckWithin(chunk, riffEnd);
        if (frame && chunk.End() > end) ThrowNotWebp("a chunk runs past the end of its frame");
        if (IsTag(chunk.tag, "VP8 ") || IsTag(chunk.tag, "VP8L")) {
            ReadBitstreamFeatures(reader, chunk, layout);
            layout.alpha = layout.lossless || haveAlpha;
            layout.dataAt = layout.lossless || !haveAlpha ? chunk.at : alphaAt;
            layout.dataEnd = chunk.End();
            return;
        }
        if (IsTag(chunk.tag, "ALPH") && !(frame && haveAlpha)) {
            // libwebp's still decode takes the last ALPH chunk before the bitstream, the animation
            // decoder a frame's only one; from the first one on, libwebp sees them all.
            if (!haveAlpha) alphaAt = chunk.at;
            haveAlpha = true;
        } else if (frame) {
            ThrowNotWebp("the first frame holds no picture");
        }
        at = chunk.Next();
    }
    if (reader.Limit() < riffEnd) ThrowEndsEarly();
    ThrowNotWebp(frame ? "the first frame holds no picture" : "no VP8 or VP8L chunk");
}

// The first frame of an animation: its place on the canvas and its image chunks.
void ReadFirstFrame(ChunkReader& reader, const Chunk& anmf, uint64_t riffEnd, WebpLayout& layout) {
    uint8_t header[16];
    if (anmf.size < sizeof header) ThrowNotWebp("a frame's header is too short");
    if (!reader.Read(anmf.PayloadAt(), header, sizeof header)) ThrowEndsEarly();
    const uint64_t x = uint64_t{2} * Le24(header), y = uint64_t{2} * Le24(header + 3);
    ReadImageChunks(reader, anmf.PayloadAt() + sizeof header, anmf.End(), riffEnd, true, layout);
    // The animation decoder places the bitstream's own size, which must lie within the canvas.
    if (x + static_cast<uint64_t>(layout.frameWidth) > static_cast<uint64_t>(layout.width) ||
        y + static_cast<uint64_t>(layout.frameHeight) > static_cast<uint64_t>(layout.height))
        ThrowNotWebp("the first frame lies outside the canvas");
    layout.frameX = static_cast<int32_t>(x);
    layout.frameY = static_cast<int32_t>(y);
}

// The chunks after VP8X: the profile, then the still picture, or an animation's first two frames
// (the second only says that there are several).
void ReadExtendedChunks(ChunkReader& reader, uint64_t at, uint64_t riffEnd, WebpLayout& layout) {
    Chunk chunk;
    bool haveFrame = false;
    for (;;) {
        if (!reader.ChunkAt(at, chunk)) {
            if (haveFrame) return;
            if (reader.Limit() < riffEnd) ThrowEndsEarly();
            ThrowNotWebp(layout.animated ? "an animation without frames" : "no VP8 or VP8L chunk");
        }
        CheckWithin(chunk, riffEnd);
        if (IsTag(chunk.tag, "ICCP") && !layout.hasProfile && !haveFrame) {
            layout.hasProfile = true;
            layout.profileAt = chunk.PayloadAt();
            layout.profileSize = chunk.size;
        } else if (layout.animated && IsTag(chunk.tag, "ANMF")) {
            if (haveFrame) {
                layout.several = true;
                return;
            }
            haveFrame = true;
            layout.pictureBytes = reader.Limit() - chunk.at;
            ReadFirstFrame(reader, chunk, riffEnd, layout);
        } else if (!layout.animated &&
                   (IsTag(chunk.tag, "ALPH") || IsTag(chunk.tag, "VP8 ") || IsTag(chunk.tag, "VP8L"))) {
            ReadImageChunks(reader, at, riffEnd, riffEnd, false, layout);
            return;
        }
        at = chunk.Next();
    }
}

WebpLayout ReadLayout(const OpenedFile& file) {
    uint8_t riff[12];
    if (file.ReadAt(0, riff, sizeof riff) < sizeof riff) ThrowEndsEarly();
    if (!IsTag(riff, "RIFF") || !IsTag(riff + 8, "WEBP")) ThrowNotWebp("no RIFF WEBP header");
    const uint64_t riffSize = Le32(riff + 4);
    // As libwebp: the container holds at least a chunk header, and nothing after it counts.
    if (riffSize < 12) ThrowNotWebp("the RIFF container is too small");
    const uint64_t riffEnd = 8 + riffSize;
    ChunkReader reader(file, std::min(riffEnd, file.Size()));

    WebpLayout layout;
    Chunk first;
    if (!reader.ChunkAt(12, first)) ThrowEndsEarly();
    CheckWithin(first, riffEnd);
    if (IsTag(first.tag, "VP8X")) {
        uint8_t vp8x[10];
        if (first.size != sizeof vp8x) ThrowNotWebp("a VP8X chunk of the wrong size");
        if (!reader.Read(first.PayloadAt(), vp8x, sizeof vp8x)) ThrowEndsEarly();
        const uint64_t canvasWidth = uint64_t{1} + Le24(vp8x + 4), canvasHeight = uint64_t{1} + Le24(vp8x + 7);
        // libwebp refuses a canvas of 2^32 pixels or more.
        if (canvasWidth * canvasHeight >= (uint64_t{1} << 32)) ThrowNotWebp("the canvas is too large");
        layout.width = static_cast<int32_t>(canvasWidth);
        layout.height = static_cast<int32_t>(canvasHeight);
        layout.animated = (vp8x[0] & 0x02) != 0;
        ReadExtendedChunks(reader, first.Next(), riffEnd, layout);
        // A still picture's bitstream is the canvas, or libwebp refuses it.
        if (!layout.animated && (layout.frameWidth != layout.width || layout.frameHeight != layout.height))
            ThrowNotWebp("the canvas and the picture differ in size");
    } else if (IsTag(first.tag, "VP8 ") || IsTag(first.tag, "VP8L")) {
        ReadImageChunks(reader, 12, riffEnd, riffEnd, false, layout);
        layout.width = layout.frameWidth;
        layout.height = layout.frameHeight;
    } else {
        ThrowNotWebp("no VP8X, VP8 or VP8L chunk first");
    }
    if (!layout.animated) layout.pictureBytes = std::min(layout.dataEnd, reader.Limit()) - layout.dataAt;
    return layout;
}

// What libwebp's lossless decoder holds for a bitstream of width x height from dataBytes: the
// ARGB picture with its 17 rows of cache, the transforms' and the entropy image's subsampled
// pictures (4 bytes for each 4 x 4 block at the finest, three of them), and the Huffman tables.
uint64_t LosslessStateBytes(uint64_t width, uint64_t height, uint64_t dataBytes) {
    const uint64_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
    const uint64_t groupsWithin = dataBytes * 8 / 20 + 1;
    return (width * height + 17 * width) * 4 + 3 * blocks * 4 +
           std::min(kHuffmanAllowance, groupsWithin * kHuffmanGroupBytes);
}

class WebpSource final : public PictureSource {
public:
    WebpSource(std::unique_ptr<OpenedFile> file, const WebpLayout& layout, std::vector<uint8_t> profile)
        : file_(std::move(file)), layout_(layout), profile_(std::move(profile)) {
        CheckClaim(0);
    }

    int32_t Width() const override { return layout_.width; }
    int32_t Height() const override { return layout_.height; }
    const std::vector<uint8_t>& IccProfile() const override { return profile_; }
    bool FirstOfSeveral() const override { return layout_.several; }
    uint64_t DecodeMemory() const override;
    std::optional<JpegDamage> DecodeRows(JpegRowSink& sink) override;

private:
    // The bytes of the picture's data in the file (not beyond its end).
    uint64_t DataBytes() const {
        const uint64_t end = std::min(layout_.dataEnd, file_->Size());
        return end > layout_.dataAt ? end - layout_.dataAt : 0;
    }
    // Refuses, before anything is decoded, a picture that would take more memory or work than a
    // file of its bytes may ask for (webpclaim in webpsource.h).
    void CheckClaim(uint64_t heldBytes) const;
    // One decoded row of the frame into the picture's row `row`, composited over white.
    void GiveFrameRow(JpegRowSink& sink, int32_t row, const uint8_t* pixels) const;
    static void GiveFilledRow(JpegRowSink& sink, int32_t row, int32_t width, uint8_t value);

    std::unique_ptr<OpenedFile> file_;
    WebpLayout layout_;
    std::vector<uint8_t> profile_;
};

uint64_t WebpSource::DecodeMemory() const {
    const uint64_t w = static_cast<uint64_t>(layout_.frameWidth), h = static_cast<uint64_t>(layout_.frameHeight);
    const uint64_t data = DataBytes();
    // The read piece, libwebp's copy of the data (twice while it grows), the profile, and the
    // whole decoded frame, which libwebp writes into a buffer of its full size.
    uint64_t bytes = kReadPiece + 2 * ((data + kLibwebpInputStep - 1) / kLibwebpInputStep + 1) * kLibwebpInputStep +
                     profile_.size() + w * h * (layout_.alpha ? 4u : 3u);
    if (layout_.lossless) {
        bytes += LosslessStateBytes(w, h, data);
    } else {
        bytes += kLossyFixedBytes + kLossyBytesPerColumn * w;
        // An alpha plane is decoded whole, by a lossless decoder of its own.
        if (layout_.alpha) bytes += w * h + LosslessStateBytes(w, h, data);
    }
    return bytes;
}

void WebpSource::CheckClaim(uint64_t heldBytes) const {
    const uint64_t pixels = static_cast<uint64_t>(layout_.width) * static_cast<uint64_t>(layout_.height);
    const uint64_t perByte = layout_.lossless ? webpclaim::kLosslessPixelsPerByte : webpclaim::kLossyPixelsPerByte;
    const bool overBudget =
        DecodeMemory() + heldBytes > claimedsize::kUnprovenMemory || pixels > claimedsize::kUnprovenPixels;
    if (overBudget && !webpclaim::CanDescribe(pixels, layout_.pictureBytes, perByte))
        ThrowClaimTooLarge(static_cast<uint64_t>(layout_.width), static_cast<uint64_t>(layout_.height), file_->Size());
}

void WebpSource::GiveFilledRow(JpegRowSink& sink, int32_t row, int32_t width, uint8_t value) {
    std::memset(sink.RowBuffer(row), value, static_cast<std::size_t>(width) * 3u);
    sink.RowDone(row);
}

void WebpSource::GiveFrameRow(JpegRowSink& sink, int32_t row, const uint8_t* pixels) const {
    uint8_t* out = sink.RowBuffer(row);
    const std::size_t left = static_cast<std::size_t>(layout_.frameX) * 3u;
    const std::size_t frame = static_cast<std::size_t>(layout_.frameWidth) * 3u;
    // Around the first frame the canvas is transparent: white.
    std::memset(out, 255, left);
    std::memset(out + left + frame, 255, static_cast<std::size_t>(layout_.width) * 3u - left - frame);
    if (layout_.alpha) {
        RowOverWhite(pixels, out + left, layout_.frameWidth);
    } else {
        std::memcpy(out + left, pixels, frame);
    }
    sink.RowDone(row);
}

std::optional<JpegDamage> WebpSource::DecodeRows(JpegRowSink& sink) {
    CheckClaim(sink.HeldBytes(layout_.width, layout_.height));
    const std::atomic<bool>* stop = sink.StopFlag();
    const auto checkStop = [stop] {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) ThrowWebp("the decode was stopped");
    };

    const std::size_t channels = layout_.alpha ? 4u : 3u;
    const std::size_t stride = static_cast<std::size_t>(layout_.frameWidth) * channels;
    const std::size_t frameBytes = stride * static_cast<std::size_t>(layout_.frameHeight);
    // Uninitialised: libwebp writes every row it gives.
    const std::unique_ptr<uint8_t[]> frame(new uint8_t[frameBytes]);
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[kReadPiece]);

    // libwebp's defaults, as dwebp decodes (fancy upsampling, no dithering), into the buffer.
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) ThrowStatus(VP8_STATUS_INVALID_PARAM);
    config.output.colorspace = layout_.alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = frame.get();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = frameBytes;
    const std::unique_ptr<WebPIDecoder, void (*)(WebPIDecoder*)> decoder(WebPIDecode(nullptr, 0, &config), WebPIDelete);
    if (!decoder) throw std::bad_alloc();

    sink.Begin(layout_.width, layout_.height);
    int32_t row = 0;
    for (; row < layout_.frameY; ++row)
        GiveFilledRow(sink, row, layout_.width, 255);
    // Hands the rows that libwebp has finished to the sink.
    int32_t given = 0;
    const auto giveFinished = [&](int32_t finished) {
        for (; given < finished; ++given, ++row)
            GiveFrameRow(sink, row, frame.get() + static_cast<std::size_t>(given) * stride);
    };

    const uint64_t end = std::min(layout_.dataEnd, file_->Size());
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (uint64_t at = layout_.dataAt; at < end && status == VP8_STATUS_SUSPENDED;) {
        checkStop();
        const std::size_t got =
            file_->ReadAt(at, piece.get(), static_cast<std::size_t>(std::min<uint64_t>(kReadPiece, end - at)));
        if (got == 0) break;  // the file shrank since it was opened
        at += got;
        status = WebPIAppend(decoder.get(), piece.get(), got);
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) ThrowStatus(status);
        int lastY = 0;
        if (WebPIDecGetRGB(decoder.get(), &lastY, nullptr, nullptr, nullptr) != nullptr)
            giveFinished(std::min(lastY, layout_.frameHeight));
    }
    std::optional<JpegDamage> damage;
    if (status == VP8_STATUS_OK) {
        giveFinished(layout_.frameHeight);
    } else {
        // The data ended before the picture did: the rows finished are kept, the rest is grey.
        if (given == 0) ThrowEndsEarly();
        damage =
            JpegDamage{.code = 0, .libraryMessage = "the data ends early", .firstRow = row, .kind = FileKind::WebP};
    }
    checkStop();
    for (const uint8_t fill = damage ? 128 : 255; row < layout_.height; ++row)
        GiveFilledRow(sink, row, layout_.width, fill);
    return damage;
}

}  // namespace

std::unique_ptr<PictureSource> OpenWebpPicture(std::unique_ptr<OpenedFile> file, const PictureRequest& request) {
    const WebpLayout layout = ReadLayout(*file);
    std::vector<uint8_t> profile;
    // A profile too large for a JPEG is not carried: its segments could not be numbered.
    if (request.readIccProfile && layout.hasProfile && layout.profileSize <= kLargestJpegProfile) {
        profile.resize(static_cast<std::size_t>(layout.profileSize));
        if (file->ReadAt(layout.profileAt, profile.data(), profile.size()) < profile.size()) ThrowEndsEarly();
    }
    return std::make_unique<WebpSource>(std::move(file), layout, std::move(profile));
}
