#include "picture/heifsource.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <libheif/heif.h>

#include "picture/alphaover.h"
#include "picture/filewindow.h"
#include "picture/heifclaims.h"
#include "picture/heiflayout.h"
#include "picture/picturefailure.h"

namespace {

// libheif refuses any image, tile or canvas wider or taller than this. The largest phone
// pictures (200 MP, 16320 x 12240) fit, and every plane libheif allocates for such a side stays
// below the 2^31 bytes its int sizes can count; the area the file may claim is the claim rule's
// to bound (picture/heifclaims.h), which a limit on each side cannot express.
constexpr int kMaxSide = 16384;

// libheif reads the file by position through a window, never whole. What it asked for beyond the
// file's end, the stop flag, and a read failure are kept for the failure they become, since
// nothing may throw through libheif.
class HeifFileReader {
public:
    HeifFileReader(const OpenedFile& file, const std::atomic<bool>* stop) : window_(file), stop_(stop) {}

    static const heif_reader kCallbacks;

    // The furthest byte beyond the file's end that libheif wanted; 0 when it never asked past it.
    uint64_t WantedBeyondEnd() const { return wantedBeyondEnd_; }
    bool Stopped() const { return stopped_; }
    const std::exception_ptr& Failure() const { return failure_; }

private:
    static HeifFileReader& Of(void* self) { return *static_cast<HeifFileReader*>(self); }

    static int64_t GetPosition(void* self) { return static_cast<int64_t>(Of(self).position_); }

    static int Read(void* into, size_t size, void* self) {
        HeifFileReader& r = Of(self);
        // A tile of a grid is read just before it is decoded: the stop flag is seen between tiles.
        if (r.stop_ != nullptr && r.stop_->load(std::memory_order_relaxed)) {
            r.stopped_ = true;
            return -1;
        }
        try {
            const std::size_t got = r.window_.ReadAt(r.position_, static_cast<uint8_t*>(into), size);
            r.position_ += got;
            if (got == size) return 0;
            r.wantedBeyondEnd_ = std::max(r.wantedBeyondEnd_, r.position_ - got + size);
        } catch (...) {
            r.failure_ = std::current_exception();
        }
        return -1;
    }

    static int Seek(int64_t position, void* self) {
        if (position < 0) return -1;
        Of(self).position_ = static_cast<uint64_t>(position);
        return 0;
    }

    static heif_reader_grow_status WaitForFileSize(int64_t size, void* self) {
        HeifFileReader& r = Of(self);
        if (size >= 0 && static_cast<uint64_t>(size) <= r.window_.File().Size())
            return heif_reader_grow_status_size_reached;
        r.wantedBeyondEnd_ = std::max(r.wantedBeyondEnd_, static_cast<uint64_t>(std::max<int64_t>(size, 0)));
        return heif_reader_grow_status_size_beyond_eof;
    }

    FileWindow window_;
    const std::atomic<bool>* stop_;
    uint64_t position_ = 0;
    uint64_t wantedBeyondEnd_ = 0;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

const heif_reader HeifFileReader::kCallbacks = {1, GetPosition, Read, Seek, WaitForFileSize};

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;
using Options = std::unique_ptr<heif_decoding_options, OptionsFree>;

[[noreturn]] void ThrowStopped(FileKind kind) { ThrowPictureFailure(kind, "decoding was stopped"); }

void CheckStop(const std::atomic<bool>* stop, FileKind kind) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) ThrowStopped(kind);
}

// A failed libheif call as the failure it stands for: the reader's own failure or stop, else
// libheif's words, with the file's early end when libheif wanted bytes past it.
void CheckHeif(const heif_error& error, const HeifFileReader& reader, const OpenedFile& file, FileKind kind) {
    if (error.code == heif_error_Ok) return;
    if (reader.Failure()) std::rethrow_exception(reader.Failure());
    if (reader.Stopped()) ThrowStopped(kind);
    std::string words = error.message != nullptr ? error.message : "unknown error";
    while (!words.empty() && (words.back() == '\n' || words.back() == ' '))
        words.pop_back();
    if (reader.WantedBeyondEnd() > file.Size())
        words += " (the file ends after " + std::to_string(file.Size()) + " bytes, before byte " +
                 std::to_string(reader.WantedBeyondEnd()) + " that its boxes reach: it is cut short or damaged)";
    ThrowPictureFailure(kind, words);
}

// libheif, once per process: its decoders are registered before any context asks for one.
void InitializeLibheif() {
    static const bool initialized = [] {
        (void)heif_init(nullptr);
        return true;
    }();
    (void)initialized;
}

// The file read by libheif, and its primary image's handle.
struct OpenedHeif {
    Context context;
    Handle handle;
};

OpenedHeif ReadHeif(HeifFileReader& reader, const OpenedFile& file, FileKind kind) {
    InitializeLibheif();
    OpenedHeif heif{Context(heif_context_alloc()), nullptr};
    if (!heif.context) throw std::bad_alloc();
    heif_context_set_maximum_image_size_limit(heif.context.get(), kMaxSide);
    // Tiles are decoded one at a time on this thread: memory holds one tile's decoder, and the
    // batch runs photos side by side instead.
    heif_context_set_max_decoding_threads(heif.context.get(), 0);
    CheckHeif(heif_context_read_from_reader(heif.context.get(), &HeifFileReader::kCallbacks, &reader, nullptr), reader,
              file, kind);
    heif_image_handle* handle = nullptr;
    CheckHeif(heif_context_get_primary_image_handle(heif.context.get(), &handle), reader, file, kind);
    heif.handle.reset(handle);
    return heif;
}

// The memory a decode takes, from what the boxes claim and what libheif's handle states.
uint64_t HeifDecodeMemory(const HeifLayout& layout, uint64_t width, uint64_t height, bool alpha,
                          uint64_t profileBytes) {
    // libheif decodes the whole picture and converts it a whole plane at a time. Measured with
    // valgrind's massif on 2000 x 1500 pictures (P pixels): HEVC 4:2:0 peaks at 6·P bytes (8·P
    // with alpha), 8.6·P in 4:4:4; AV1 at 9.9·P in 4:2:0, 16.7·P in 4:4:4; 10 and 12-bit
    // pictures at 12 to 16.4·P. Counted here with room over each: a coded picture of T pixels
    // takes its decoder with the frames it holds and libheif's copy, D·T bytes a sample byte
    // (D = 10 for libde265, 18 for dav1d), while a grid's or overlay's canvas (3 planes) waits;
    // then the planes with alpha are converted into 8-bit interleaved samples, both held (a
    // rotation's copy of the planes is made before, never with both).
    const uint64_t sampleBytes = layout.bitDepth > 8 ? 2 : 1;
    const uint64_t decoder = layout.av1 ? 18 : 10;
    const uint64_t planes = 3 + (alpha || layout.alpha ? 1 : 0);
    // Beyond 2^40 pixels every figure is refused for its claim anyway; below it nothing overflows.
    const uint64_t p = std::min(std::max(layout.primaryPixels, width * height), uint64_t{1} << 40);
    const uint64_t t = std::min(std::max(layout.largestCodedPixels, p), uint64_t{1} << 40);
    const uint64_t decoding = sampleBytes * std::max(3 * p + decoder * t, 2 * planes * p);
    // libheif holds a copy of every item's data from its reading of the file, and of the item
    // being decoded a second time; the meta boxes parsed (a parsed box takes up to 16 times its
    // bytes); the profile, and the read window.
    return decoding + 2 * std::min(layout.itemBytes, uint64_t{1} << 60) + 16 * layout.metaBytes + profileBytes +
           FileWindow::kSize;
}

// Refuses, before anything is decoded, a decode whose work or memory the file's bytes cannot
// describe (picture/heifclaims.h).
void CheckClaim(const HeifLayout& layout, uint64_t memory, uint64_t fileBytes) {
    if (heifclaims::Refused(memory, layout.decodedPixels, layout.leastBytes, fileBytes))
        ThrowClaimTooLarge(layout.largestWidth, layout.largestHeight, fileBytes);
}

class HeifSource final : public PictureSource {
public:
    HeifSource(std::unique_ptr<OpenedFile> file, FileKind kind, const HeifLayout& layout, const OpenedHeif& heif,
               const PictureRequest& request)
        : file_(std::move(file)), kind_(kind), layout_(layout) {
        heif_image_handle* handle = heif.handle.get();
        width_ = heif_image_handle_get_width(handle);
        height_ = heif_image_handle_get_height(handle);
        if (width_ <= 0 || height_ <= 0) ThrowPictureFailure(kind_, "the primary image has no size");
        alpha_ = heif_image_handle_has_alpha_channel(handle) != 0;
        several_ = heif_context_get_number_of_top_level_images(heif.context.get()) > 1;
        const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
        if (request.readIccProfile &&
            (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC)) {
            icc_.resize(heif_image_handle_get_raw_color_profile_size(handle));
            if (!icc_.empty()) {
                const heif_error error = heif_image_handle_get_raw_color_profile(handle, icc_.data());
                if (error.code != heif_error_Ok) icc_.clear();
            }
        }
    }

    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    // The container's own rotation, mirroring and crop are applied as libheif decodes, as every
    // reader of the format shows the picture; an EXIF orientation inside is not applied again.
    int Orientation() const override { return 1; }
    const std::vector<uint8_t>& IccProfile() const override { return icc_; }
    // libheif 1.15 decodes no image sequence; a file of several top-level images converts its
    // primary one, which is the one a viewer shows first.
    bool FirstOfSeveral() const override { return several_; }

    uint64_t DecodeMemory() const override { return HeifDecodeMemory(layout_, width_, height_, alpha_, icc_.size()); }

    std::optional<JpegDamage> DecodeRows(JpegRowSink& sink) override {
        const std::atomic<bool>* stop = sink.StopFlag();
        CheckStop(stop, kind_);
        // The file is read anew, its boxes first: nothing of it is held between the opening and
        // the decode, and a file changed since its opening answers for what it claims now, within
        // the memory counted for it then.
        HeifLayout layout;
        {
            FileWindow window(*file_);
            layout = ReadHeifLayout(window, kind_);
        }
        if (HeifDecodeMemory(layout, width_, height_, alpha_, icc_.size()) > DecodeMemory())
            ThrowPictureFailure(kind_, "the file changed since it was opened");
        CheckClaim(layout, DecodeMemory() + sink.HeldBytes(width_, height_), file_->Size());

        HeifFileReader reader(*file_, stop);
        const OpenedHeif heif = ReadHeif(reader, *file_, kind_);
        if (heif_image_handle_get_width(heif.handle.get()) != width_ ||
            heif_image_handle_get_height(heif.handle.get()) != height_ ||
            (heif_image_handle_has_alpha_channel(heif.handle.get()) != 0) != alpha_)
            ThrowPictureFailure(kind_, "the file changed since it was opened");
        const Options options(heif_decoding_options_alloc());
        if (!options) throw std::bad_alloc();
        options->convert_hdr_to_8bit = 1;
        heif_image* decoded = nullptr;
        const heif_error error =
            heif_decode_image(heif.handle.get(), &decoded, heif_colorspace_RGB,
                              alpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
        const Image image(decoded);
        CheckHeif(error, reader, *file_, kind_);
        CheckStop(stop, kind_);

        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        // A derived image's canvas may differ from the size its handle states.
        if (plane == nullptr || heif_image_get_width(image.get(), heif_channel_interleaved) != width_ ||
            heif_image_get_height(image.get(), heif_channel_interleaved) != height_ ||
            heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8 ||
            stride < width_ * (alpha_ ? 4 : 3))
            ThrowPictureFailure(kind_, "the decoded picture is not of the size the file states (" +
                                           std::to_string(width_) + " x " + std::to_string(height_) + ")");
        sink.Begin(width_, height_);
        const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
        for (int32_t y = 0; y < height_; ++y) {
            CheckStop(stop, kind_);
            const uint8_t* in = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
            uint8_t* out = sink.RowBuffer(y);
            if (alpha_)
                RowOverWhite(in, out, width_);
            else
                std::memcpy(out, in, rowBytes);
            sink.RowDone(y);
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<OpenedFile> file_;
    FileKind kind_;
    HeifLayout layout_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool alpha_ = false;
    bool several_ = false;
    std::vector<uint8_t> icc_;
};

}  // namespace

std::unique_ptr<PictureSource> OpenHeifPicture(std::unique_ptr<OpenedFile> file, FileKind kind,
                                               const PictureRequest& request) {
    HeifLayout layout;
    {
        FileWindow window(*file);
        layout = ReadHeifLayout(window, kind);
    }
    // The claim is checked before libheif reads anything, as the decode alone would take it;
    // DecodeRows checks it again with what its sink keeps.
    CheckClaim(layout, HeifDecodeMemory(layout, 0, 0, false, 0), file->Size());
    HeifFileReader reader(*file, nullptr);
    const OpenedHeif heif = ReadHeif(reader, *file, kind);
    if (!layout.found) ThrowPictureFailure(kind, "no primary image item could be found in the file's boxes");
    return std::make_unique<HeifSource>(std::move(file), kind, layout, heif, request);
}
