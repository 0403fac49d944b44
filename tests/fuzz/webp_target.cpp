// The WebP reader over arbitrary bytes: the input as a file (MemoryFile), opened by OpenPicture and
// decoded into a sink that checks the order and the count of the rows and the grey of a damaged
// rest. A picture that decodes whole is compared with libwebp's own decode of the same bytes: the
// still decode (WebPDecodeRGBA) for a still picture, the animation decoder's first canvas for an
// animation, composited over white. Failures the reader reports (JpegFailure) are expected
// outcomes; anything else (a crash, a sanitizer report, another exception, rows out of order,
// pixels other than libwebp's) is a fault.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "fuzztarget.h"
#include "jpeg/jpegfailure.h"
#include "memoryfile.h"
#include "picture/alphaover.h"
#include "picture/openpicture.h"

namespace {

enum class WebpEnd { NotWebp, Unopened, Refused, TooLarge, Failed, Damaged, Decoded };

// Pictures above this many pixels are only opened: the fuzzer looks for faults in the code, not
// for the memory that a large picture honestly needs (the reader's tests do that).
constexpr uint64_t kFuzzMaxPixels = uint64_t{1} << 20;

// Takes the rows, checking that each comes once, top first, after Begin with the opened size.
class CheckedRows final : public JpegRowSink {
public:
    CheckedRows(int32_t width, int32_t height) : width_(width), height_(height) {}

    void Begin(int32_t width, int32_t height) override {
        if (begun_) FuzzFault("Begin twice");
        if (width != width_ || height != height_) FuzzFault("Begin with another size than the source's");
        begun_ = true;
        rgb_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u, 0);
    }
    uint8_t* RowBuffer(int32_t row) override {
        if (!begun_) FuzzFault("a row before Begin");
        if (row != done_) FuzzFault("a row out of order");
        return rgb_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) * 3u;
    }
    void RowDone(int32_t row) override {
        if (row != done_) FuzzFault("a row done out of order");
        ++done_;
    }

    int32_t Done() const { return done_; }
    const std::vector<uint8_t>& Rgb() const { return rgb_; }

private:
    int32_t width_, height_;
    bool begun_ = false;
    int32_t done_ = 0;
    std::vector<uint8_t> rgb_;
};

// libwebp's own picture of the bytes, composited over white: the still decode, or the animation
// decoder's first canvas. Nothing when libwebp refuses the bytes.
std::optional<std::vector<uint8_t>> LibwebpPicture(const uint8_t* data, std::size_t size, bool animated, int32_t width,
                                                   int32_t height) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u);
    const std::size_t pixels = rgb.size() / 3u;
    if (!animated) {
        int w = 0, h = 0;
        const std::unique_ptr<uint8_t, void (*)(void*)> rgba(WebPDecodeRGBA(data, size, &w, &h), WebPFree);
        if (!rgba) return std::nullopt;
        if (w != width || h != height) FuzzFault("libwebp decodes another size than the reader's");
        RowOverWhite(rgba.get(), rgb.data(), static_cast<int32_t>(pixels));
        return rgb;
    }
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData bytes{data, size};
    const std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&bytes, &options),
                                                                               WebPAnimDecoderDelete);
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) return std::nullopt;
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return std::nullopt;
    if (static_cast<int32_t>(info.canvas_width) != width || static_cast<int32_t>(info.canvas_height) != height)
        FuzzFault("libwebp's canvas has another size than the reader's");
    RowOverWhite(canvas, rgb.data(), static_cast<int32_t>(pixels));
    return rgb;
}

// The first chunk is VP8X with its animation flag.
bool AnimationFlag(const uint8_t* data, std::size_t size) {
    return size > 20 && std::memcmp(data + 12, "VP8X", 4) == 0 && (data[20] & 0x02) != 0;
}

WebpEnd RunWebp(const uint8_t* data, std::size_t size) {
    // Other first bytes are another format's, read by another reader.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return WebpEnd::NotWebp;
    const MemoryFile file(data, size);
    std::unique_ptr<PictureSource> source;
    try {
        source = OpenPicture(file.Path(), PictureRequest{.readOrientation = true, .readIccProfile = true});
    } catch (const JpegFailure& e) {
        return e.Facts().cause == FailureFacts::Cause::ClaimTooLarge ? WebpEnd::Refused : WebpEnd::Unopened;
    } catch (const std::bad_alloc&) {
        return WebpEnd::Unopened;
    }
    const int32_t width = source->Width(), height = source->Height();
    if (width < 1 || height < 1) FuzzFault("a source of no pixels");
    if (source->Orientation() != 1 || source->Progressive())
        FuzzFault("a WebP source says it is turned or progressive");
    if (source->IccProfile().size() > size) FuzzFault("a profile larger than the file");
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels > kFuzzMaxPixels) return WebpEnd::TooLarge;
    if (source->DecodeMemory() < pixels) FuzzFault("a decode memory below a byte a pixel");

    CheckedRows rows(width, height);
    std::optional<JpegDamage> damage;
    try {
        damage = source->DecodeRows(rows);
    } catch (const JpegFailure& e) {
        if (e.Facts().cause != FailureFacts::Cause::PictureLibrary || e.Facts().kind != FileKind::WebP)
            FuzzFault("a decode failure that is no WebP library failure: " + Printable(e.what()));
        return WebpEnd::Failed;
    } catch (const std::bad_alloc&) {
        return WebpEnd::Failed;
    }
    if (rows.Done() != height) FuzzFault("a decode that gave fewer rows than the picture's");
    if (damage) {
        if (damage->kind != FileKind::WebP || damage->libraryMessage.empty()) FuzzFault("damage without its words");
        if (damage->firstRow < 1 || damage->firstRow >= height) FuzzFault("damage outside the picture");
        const auto grey = rows.Rgb().begin() + static_cast<std::ptrdiff_t>(damage->firstRow) * width * 3;
        if (!std::all_of(grey, rows.Rgb().end(), [](uint8_t v) { return v == 128; }))
            FuzzFault("a damaged rest that is not grey");
        return WebpEnd::Damaged;
    }
    const std::optional<std::vector<uint8_t>> expected =
        LibwebpPicture(data, size, AnimationFlag(data, size), width, height);
    if (expected && *expected != rows.Rgb()) FuzzFault("pixels other than libwebp's");
    return WebpEnd::Decoded;
}

int Run(const uint8_t* data, std::size_t size) { return static_cast<int>(RunWebp(data, size)); }

}  // namespace

const FuzzTarget kFuzzTarget{
    "webp", Run, {"notwebp", "unopened", "refused", "toolarge", "failed", "damaged", "decoded"}};
