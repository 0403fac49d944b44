#include "picture/pngsource.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <png.h>

#include "jpeg/claimedsize.h"
#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"
#include "picture/alphaover.h"
#include "picture/deflatebound.h"
#include "picture/picturefailure.h"

namespace {

// The widest and tallest picture read; libpng refuses a larger header itself. PNG allows 2^31 − 1,
// but 2^20 is 64 times the widest camera's picture, keeps libpng's widest row (8 bytes a pixel at
// 16 bits with alpha, twice over) within 16 MiB, and keeps every offset of a row of 4-byte pixels
// far from the range of int32_t.
constexpr uint32_t kMostSide = uint32_t{1} << 20;

// The most of the file read at a time: libpng asks for a chunk header, a chunk's bytes or a piece
// of image data at a time, which a buffer of this size serves in few reads.
constexpr std::size_t kReadBuffer = 64 * 1024;

// The largest ICC profile carried: what the APP2 segments of a JPEG can hold (255 of 65519 bytes).
// A larger one is no profile.
constexpr uint64_t kMostProfile = uint64_t{255} * 65519;

// libpng's state while it decodes, apart from its two rows: png_struct and png_info, the palette,
// zlib's inflate state and 32 KiB window, and the piece of image data it reads at a time. Every
// allocation of libpng and zlib counted through png_create_read_struct_2's allocator, over a
// decode of each colour type, plain and interlaced: 44719 bytes at the most (a palette with
// transparency), about 40 KiB of it zlib's.
constexpr uint64_t kLibpngState = 64 * 1024;

// What libpng reads of the image data at a time (8 KiB by default): a file cut short loses no
// more than this of what it holds before the cut.
constexpr std::size_t kImageDataPiece = 1024;

// The chunks libpng keeps besides those it reads itself: only acTL, which says the file is an
// animation; a file of many keeps no more than this many.
constexpr png_uint_32 kKeptChunks = 8;

constexpr png_byte kAnimationControl[] = {'a', 'c', 'T', 'L', '\0'};
constexpr png_byte kIccProfileChunk[] = {'i', 'C', 'C', 'P', '\0'};

constexpr char kFileEndsEarly[] = "the file ends early";
constexpr char kReadFailed[] = "read error";

// What libpng's callbacks write from inside libpng, where nothing may throw: the file read through
// a bounded buffer, and the error's words.
struct ReadState {
    const OpenedFile* file = nullptr;
    uint8_t* buffer = nullptr;
    std::size_t capacity = 0;
    uint64_t next = 0;  // the file's offset of the next bufferful
    std::size_t start = 0, end = 0;
    bool readFailed = false;
    char message[256] = {};
};

// Called by libpng for the next `length` bytes of the file; the end of the file, or a read the
// system refuses, ends the operation through the error callback.
void ReadFromFile(png_structp png, png_bytep into, size_t length) {
    auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
    while (length > 0) {
        if (s->start == s->end) {
            std::size_t got = 0;
            try {
                got = s->file->ReadAt(s->next, s->buffer, s->capacity);
            } catch (...) {  // leaves no object behind: the jump below is taken outside the handler
                s->readFailed = true;
            }
            if (s->readFailed) png_error(png, kReadFailed);
            if (got == 0) png_error(png, kFileEndsEarly);
            s->next += got;
            s->start = 0;
            s->end = got;
        }
        const std::size_t n = std::min(length, s->end - s->start);
        std::memcpy(into, s->buffer + s->start, n);
        s->start += n;
        into += n;
        length -= n;
    }
}

// Called by libpng on any error: keep its words and leave the library for the running step.
void OnError(png_structp png, png_const_charp message) {
    auto* s = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

// Warnings never stop a read and lose no picture data: nothing is shown.
void OnWarning(png_structp, png_const_charp) {}

// Runs step(context) with libpng's jump target set. Returns false when libpng ended it through
// OnError. step must keep no object with a destructor alive across its libpng calls.
bool RunLibpngStep(png_structp png, void (*step)(void*), void* context) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    step(context);
    return true;
}

// A read structure with its info and the file's buffer; destroyed on every path.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ReadState state;
    std::unique_ptr<uint8_t[]> buffer;

    explicit PngReader(const OpenedFile& file) {
        state.capacity = static_cast<std::size_t>(std::clamp<uint64_t>(file.Size(), 1, kReadBuffer));
        buffer = std::make_unique_for_overwrite<uint8_t[]>(state.capacity);
        state.file = &file;
        state.buffer = buffer.get();
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
        if (png == nullptr) throw std::bad_alloc();
        info = png_create_info_struct(png);
        if (info == nullptr) {
            png_destroy_read_struct(&png, nullptr, nullptr);
            throw std::bad_alloc();
        }
    }
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // The failure of a step that libpng left through OnError: the file that could not be read, or
    // libpng's words.
    [[noreturn]] void ThrowFailure() const {
        if (state.readFailed)
            throw JpegFailure(kStreamReadError, FailureFacts{.cause = FailureFacts::Cause::ReadError});
        ThrowPictureFailure(FileKind::Png, state.message);
    }
};

// The header as both readings see it.
struct PngHeader {
    uint32_t width = 0, height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool interlaced = false;
    bool transparency = false;  // a tRNS chunk that libpng took
    bool animated = false;      // an acTL chunk before the image data

    bool operator==(const PngHeader&) const = default;

    bool Alpha() const { return transparency || (colorType & PNG_COLOR_MASK_ALPHA) != 0; }
    // Red, green, blue and, with alpha, alpha: 8 bits each once libpng has transformed a row.
    uint32_t Channels() const { return Alpha() ? 4u : 3u; }
    uint64_t BitsPerStoredPixel() const {
        const int samples = colorType == PNG_COLOR_TYPE_RGB          ? 3
                            : colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                            : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
        return static_cast<uint64_t>(samples) * static_cast<uint64_t>(bitDepth);
    }
};

struct HeaderStep {
    PngReader* r;
    bool readIcc;
    uint64_t chunkLimit;
    PngHeader header = {};
    png_bytep icc = nullptr;  // libpng's, valid while r is
    png_uint_32 iccLength = 0;
};

// Sets up the reading and reads every chunk up to the image data. Colours are taken as stored:
// gAMA, cHRM, sRGB and every other chunk but tRNS (and iCCP when asked) are skipped unread, so
// libpng corrects nothing, and acTL is kept to be seen.
void ReadHeader(void* context) {
    auto* s = static_cast<HeaderStep*>(context);
    png_structp png = s->r->png;
    png_infop info = s->r->info;
    png_set_read_fn(png, &s->r->state, ReadFromFile);
    png_set_user_limits(png, kMostSide, kMostSide);
    png_set_chunk_cache_max(png, kKeptChunks);
    png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(s->chunkLimit));
    png_set_benign_errors(png, 1);
    png_set_compression_buffer_size(png, kImageDataPiece);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kAnimationControl, 1);
    if (s->readIcc) png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kIccProfileChunk, 1);
    png_read_info(png, info);

    PngHeader& h = s->header;
    h.width = png_get_image_width(png, info);
    h.height = png_get_image_height(png, info);
    h.bitDepth = png_get_bit_depth(png, info);
    h.colorType = png_get_color_type(png, info);
    h.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    h.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_unknown_chunkp chunks = nullptr;
    const int kept = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < kept; ++i)
        if (std::memcmp(chunks[i].name, kAnimationControl, 4) == 0) h.animated = true;
    if (s->readIcc) {
        png_charp name = nullptr;
        int compression = 0;
        if (png_get_iCCP(png, info, &name, &compression, &s->icc, &s->iccLength) == 0) s->icc = nullptr;
    }
}

// The most a chunk other than the image data may hold, and so the most an ICC profile may inflate
// to: what the file's bytes can inflate to (so that a small file's profile cannot claim much), and
// no more than a decode may take unproven. A longer chunk fails the file.
uint64_t ChunkLimit(uint64_t fileBytes) {
    return std::min(claimedsize::kUnprovenMemory, deflatebound::MostInflated(fileBytes));
}

struct RowStep {
    PngReader* r;
    const PngHeader* header;
    int passes = 1;
    uint8_t* row = nullptr;  // where the next png_read_row writes
};

// Asks for rows of 8-bit red, green, blue and, where the file has transparency, alpha: palettes,
// grey, transparency and depths below 8 expanded, 16-bit samples scaled to round(v·255/65535).
// No gamma is asked for, so none is applied.
void StartRows(void* context) {
    auto* s = static_cast<RowStep*>(context);
    png_structp png = s->r->png;
    png_set_expand(png);
    if ((s->header->colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (s->header->bitDepth == 16) png_set_scale_16(png);
    if (s->header->interlaced) s->passes = png_set_interlace_handling(png);
    png_read_update_info(png, s->r->info);
    if (png_get_channels(png, s->r->info) != s->header->Channels() || png_get_bit_depth(png, s->r->info) != 8 ||
        png_get_rowbytes(png, s->r->info) != static_cast<std::size_t>(s->header->width) * s->header->Channels())
        png_error(png, "unexpected row layout");
}

void ReadOneRow(void* context) {
    auto* s = static_cast<RowStep*>(context);
    png_read_row(s->r->png, s->row, nullptr);
}

void FillGrey(uint8_t* rgb, uint32_t width) { std::memset(rgb, 128, static_cast<std::size_t>(width) * 3u); }

// Within an interlaced picture read up to `pass` and `row` of it (libpng's position when it
// failed), the first row that some pass has not finished: every row above it is whole.
uint32_t FirstUnfinishedRow(uint32_t width, uint32_t height, int pass, uint32_t row) {
    for (uint32_t y = 0; y < height; ++y) {
        for (int p = 0; p < 7; ++p) {
            if (PNG_PASS_COLS(width, p) == 0 || !PNG_ROW_IN_INTERLACE_PASS(y, p)) continue;
            if (p > pass || (p == pass && y >= row)) return y;
        }
    }
    return height;
}

class PngSource final : public PictureSource {
public:
    PngSource(std::unique_ptr<OpenedFile> file, const PngHeader& header, std::vector<uint8_t> icc)
        : file_(std::move(file)), header_(header), icc_(std::move(icc)) {}

    int32_t Width() const override { return static_cast<int32_t>(header_.width); }
    int32_t Height() const override { return static_cast<int32_t>(header_.height); }
    const std::vector<uint8_t>& IccProfile() const override { return icc_; }
    bool FirstOfSeveral() const override { return header_.animated; }

    // The read buffer, libpng's state and its two rows (each of the widest pixel it makes while
    // transforming, on a width rounded up to 8, as png_read_start_row takes them), and this
    // source's own row of red, green, blue, alpha; or, interlaced, the whole picture, which libpng
    // fills pass by pass; and the profile.
    uint64_t DecodeMemory() const override {
        const uint64_t w = header_.width, h = header_.height;
        const uint64_t widest = header_.bitDepth == 16 ? 8u : 4u;
        const uint64_t libpngRows = 2u * (((w + 7u) & ~uint64_t{7}) * widest + 1u + widest + 48u);
        const uint64_t own = header_.interlaced ? w * h * header_.Channels() : header_.Alpha() ? w * 4u : 0u;
        return std::min<uint64_t>(kReadBuffer, file_->Size()) + kLibpngState + libpngRows + own + icc_.size();
    }

    std::optional<JpegDamage> DecodeRows(JpegRowSink& sink) override;

private:
    std::unique_ptr<OpenedFile> file_;
    PngHeader header_;
    std::vector<uint8_t> icc_;
};

// The picture is read anew: libpng's state lives only while it decodes.
std::optional<JpegDamage> PngSource::DecodeRows(JpegRowSink& sink) {
    const uint32_t w = header_.width, h = header_.height;
    const uint64_t pixels = uint64_t{w} * h;
    const uint64_t imageData = deflatebound::PngImageDataBytes(w, h, header_.BitsPerStoredPixel(), header_.interlaced);
    const uint64_t memory = DecodeMemory() + sink.HeldBytes(Width(), Height());
    if (deflatebound::PngClaimRefused(memory, pixels, imageData, file_->Size()))
        ThrowClaimTooLarge(w, h, file_->Size());

    PngReader r(*file_);
    HeaderStep header{&r, false, ChunkLimit(file_->Size())};
    if (!RunLibpngStep(r.png, ReadHeader, &header)) r.ThrowFailure();
    if (!(header.header == header_)) ThrowPictureFailure(FileKind::Png, "the file changed since it was opened");
    RowStep step{&r, &header_};
    if (!RunLibpngStep(r.png, StartRows, &step)) r.ThrowFailure();

    const std::size_t rowBytes = static_cast<std::size_t>(w) * header_.Channels();
    const std::atomic<bool>* stop = sink.StopFlag();
    const auto checkStop = [stop] {
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            ThrowPictureFailure(FileKind::Png, "the decode was stopped");
    };
    // Where the rows come from: the whole picture when interlaced, else one row (only with alpha:
    // a row of red, green, blue goes straight into the sink).
    std::unique_ptr<uint8_t[]> own;
    if (header_.interlaced)
        own = std::make_unique_for_overwrite<uint8_t[]>(rowBytes * h);
    else if (header_.Alpha())
        own = std::make_unique_for_overwrite<uint8_t[]>(rowBytes);
    sink.Begin(Width(), Height());

    // The rows above `whole` are what libpng gave; from it on they are grey. libpng is not asked
    // again once it has failed.
    uint32_t whole = h;
    bool ended = false;
    if (!header_.interlaced) {
        for (uint32_t y = 0; y < h; ++y) {
            checkStop();
            const auto row = static_cast<int32_t>(y);
            uint8_t* out = sink.RowBuffer(row);
            step.row = own ? own.get() : out;
            if (!ended && !RunLibpngStep(r.png, ReadOneRow, &step)) {
                ended = true;
                if (r.state.readFailed) r.ThrowFailure();
                // libpng counts a row once it is whole: a failure after that (the end of the image
                // data's stream, after the last row) loses nothing of it.
                whole = png_get_current_row_number(r.png) > y ? y + 1 : y;
            }
            if (y >= whole)
                FillGrey(out, w);
            else if (own)
                RowOverWhite(own.get(), out, static_cast<int32_t>(w));
            sink.RowDone(row);
        }
    } else {
        // libpng fills the whole picture pass by pass. When it fails, the rows that every pass has
        // finished are given and the rest is grey, as for a file read from the top: a grey lattice
        // over the whole picture would show lost data as if it were there.
        for (int pass = 0; pass < step.passes && !ended; ++pass) {
            for (uint32_t y = 0; y < h && !ended; ++y) {
                checkStop();
                step.row = own.get() + rowBytes * y;
                if (RunLibpngStep(r.png, ReadOneRow, &step)) continue;
                ended = true;
                if (r.state.readFailed) r.ThrowFailure();
                whole = FirstUnfinishedRow(w, h, png_get_current_pass_number(r.png), png_get_current_row_number(r.png));
            }
        }
        for (uint32_t y = 0; y < h; ++y) {
            checkStop();
            const auto row = static_cast<int32_t>(y);
            uint8_t* out = sink.RowBuffer(row);
            const uint8_t* in = own.get() + rowBytes * y;
            if (y >= whole)
                FillGrey(out, w);
            else if (header_.Alpha())
                RowOverWhite(in, out, static_cast<int32_t>(w));
            else
                std::memcpy(out, in, rowBytes);
            sink.RowDone(row);
        }
    }
    if (whole == h) return std::nullopt;
    return JpegDamage{.code = 0, .libraryMessage = r.state.message, .firstRow = whole, .kind = FileKind::Png};
}

}  // namespace

std::unique_ptr<PictureSource> OpenPngPicture(std::unique_ptr<OpenedFile> file, const PictureRequest& request) {
    std::vector<uint8_t> icc;
    PngHeader header;
    {
        PngReader r(*file);
        HeaderStep step{&r, request.readIccProfile, ChunkLimit(file->Size())};
        if (!RunLibpngStep(r.png, ReadHeader, &step)) r.ThrowFailure();
        header = step.header;
        if (step.icc != nullptr && step.iccLength <= kMostProfile) icc.assign(step.icc, step.icc + step.iccLength);
    }
    return std::make_unique<PngSource>(std::move(file), header, std::move(icc));
}
