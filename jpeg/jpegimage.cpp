#include "jpeg/jpegimage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jpeg/claimedsize.h"
#include "jpeg/convertmessages.h"
#include "jpeg/exiforientation.h"
#include "jpeg/filekind.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegmanagers.h"
#include "jpeg/outputfile.h"

namespace {

constexpr int kPaletteLevels = 236;

// The failure for libjpeg's error exit, naming what kind of file was read.
[[noreturn]] void ThrowJpegError(const JpegErrorManager& err, FileKind kind = FileKind::JpegWithPicture) {
    FailureFacts facts{.cause = FailureFacts::Cause::Libjpeg, .code = err.code, .words = err.message, .kind = kind};
    throw JpegFailure(std::string(kJpegErrorPrefix) + std::to_string(err.code), std::move(facts));
}

// The failure of a path that could not be opened (CannotOpen) or made (CannotCreate), with the
// system's error.
[[noreturn]] void ThrowSystemFailure(const std::string& path, FailureFacts::Cause cause, int error) {
    const char* suffix = cause == FailureFacts::Cause::CannotOpen ? kCannotOpenSuffix : kCannotCreateSuffix;
    throw JpegFailure(SystemText(path, suffix, error), FailureFacts{.cause = cause, .systemError = error});
}

// A name that was free when the run began, taken since: never replaced.
[[noreturn]] void ThrowNameTaken(const std::string& path) {
    throw JpegFailure(std::string(kFilePrefix) + path + kNameTakenSuffix,
                      FailureFacts{.cause = FailureFacts::Cause::NameTaken, .systemError = EEXIST});
}

// The same for a path that is there but is no regular file: a folder has the system's
// description, a named pipe, a device or a socket kNotRegularFile (systemError 0).
[[noreturn]] void ThrowNotRegular(const std::string& path, FailureFacts::Cause cause, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) ThrowSystemFailure(path, cause, EISDIR);
    const char* suffix = cause == FailureFacts::Cause::CannotOpen ? kCannotOpenSuffix : kCannotCreateSuffix;
    throw JpegFailure(std::string(kFilePrefix) + path + suffix + kNotRegularFile, FailureFacts{.cause = cause});
}

[[noreturn]] void ThrowReadError() {
    throw JpegFailure(kStreamReadError, FailureFacts{.cause = FailureFacts::Cause::ReadError});
}

// Closes a descriptor on every path out of a file operation.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Where a parse or a decode reads: bytes in memory, or an open file of `length` bytes.
struct ByteSource {
    const std::vector<uint8_t>* data = nullptr;
    int fd = -1;
    uint64_t length = 0;

    uint64_t Bytes() const { return data != nullptr ? data->size() : length; }
    FileKind Kind() const {
        return data != nullptr ? SniffFileKind(data->data(), data->size()) : SniffFileKindOf(fd, length);
    }
};

// A decompression object with its managers; destroyed on every path.
struct Decompressor {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    JpegMemorySource source;
    JpegFileSource file;
    std::vector<uint8_t> buffer;  // the file source's, taken before any libjpeg call (TakeBuffer)

    Decompressor() {
        std::memset(&cinfo, 0, sizeof cinfo);
        cinfo.err = InstallErrorManager(err);
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Takes the buffer that reading `from` needs, at most `capacity` bytes (no more than the file
    // has): outside the libjpeg steps, where an allocation may throw.
    void TakeBuffer(const ByteSource& from, std::size_t capacity) {
        if (from.data == nullptr) buffer.resize(static_cast<std::size_t>(std::min<uint64_t>(capacity, from.length)));
    }
    // Installs the source manager for `from`; inside a libjpeg step, after TakeBuffer.
    void InstallSource(const ByteSource& from) {
        if (from.data != nullptr)
            InstallMemorySource(&cinfo, source, from.data->data(), from.data->size());
        else
            InstallFileSource(&cinfo, file, from.fd, static_cast<std::size_t>(from.length), buffer.data(),
                              buffer.size());
    }
    // The failure of a step that libjpeg left through its error exit: the file that could not be
    // read to its length, or libjpeg's error naming the kind of file.
    [[noreturn]] void ThrowFailure(const ByteSource& from) const {
        if (file.readFailed) ThrowReadError();
        ThrowJpegError(err, from.Kind());
    }
};

// What a header parse reads at a time: it needs only the segments up to the first scan.
constexpr std::size_t kHeaderBuffer = 4096;

// A compression object with its managers; destroyed on every path.
struct Compressor {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    JpegMemoryDestination dest;

    Compressor() {
        std::memset(&cinfo, 0, sizeof cinfo);
        cinfo.err = InstallErrorManager(err);
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

// ---- Parsing the headers (LoadJpegFile) ----

struct ParseStep {
    Decompressor* d;
    ByteSource source;
    bool keepExif = false;  // APP1 segments stay in cinfo's marker list
    bool readIcc = false;
    uint32_t width = 0, height = 0;
    bool multipleScans = false;
    JOCTET* icc = nullptr;  // malloc'ed by libjpeg; the caller frees it
    unsigned int iccLength = 0;
};

void Parse(void* context) {
    auto* s = static_cast<ParseStep*>(context);
    j_decompress_ptr cinfo = &s->d->cinfo;
    jpeg_create_decompress(cinfo);
    s->d->InstallSource(s->source);
    if (s->keepExif) jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (s->readIcc) jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    (void)jpeg_read_header(cinfo, TRUE);
    s->width = cinfo->image_width;
    s->height = cinfo->image_height;
    s->multipleScans = jpeg_has_multiple_scans(cinfo) != FALSE;
    // Last: a profile whose segments do not fit together is no profile (libjpeg only warns).
    if (s->readIcc && !jpeg_read_icc_profile(cinfo, &s->icc, &s->iccLength)) s->icc = nullptr;
}

// The orientation of the first EXIF segment among the APP1 segments kept by Parse.
int OrientationOf(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        return ExifOrientation(m->data, m->data_length);
    }
    return 1;
}

// ---- Decoding (DecodeJpeg) ----

// Checked by libjpeg while it decodes: between the rows of each scan, and between rows out.
struct DecodeMonitor {
    jpeg_progress_mgr pub;
    const std::atomic<bool>* stop = nullptr;      // the sink's, when it has one
    uint64_t scanLimit = TJPEGImage::kScanLimit;  // lowered by StartDecode for a small file's picture
    bool tooManyScans = false;
};

struct DecodeStep {
    Decompressor* d;
    ByteSource source;
    bool grayscale;
    bool palette;
    int scaleDenominator;
    // Known after StartDecode:
    int components = 0;      // num_components of the file
    bool supported = false;  // a colour space that becomes red, green and blue
    bool fourComponent = false;
    bool adobeInverted = false;
    bool quantized = false;
    // ReadRows:
    uint8_t* samples = nullptr;  // destination rows, top first
    std::size_t stride = 0;
    uint8_t* cmykRow = nullptr;  // width × 4 bytes, four-component sources only
    // StreamRows:
    JpegRowSink* sink = nullptr;   // also asked, before the decode starts, what it will keep
    uint8_t* sampleRow = nullptr;  // width bytes (indices) or width × 4 (CMYK), when not RGB
    const std::array<uint32_t, 256>* paletteMap = nullptr;
    DecodeMonitor* monitor = nullptr;  // counts the scans and checks the sink's stop flag
    // Set by StartDecode instead of starting: the file cannot describe the memory or the work the
    // picture it claims would take.
    bool refused = false;
};

// Called by libjpeg's decoder before each piece of input it reads (so before each scan's rows)
// and between rows out: ends the decode when the sink's result is no longer wanted, or when a
// new scan would pass the file's scan limit.
void CheckDecode(j_common_ptr cinfo) {
    auto* monitor = reinterpret_cast<DecodeMonitor*>(cinfo->progress);
    if (monitor->stop != nullptr && monitor->stop->load(std::memory_order_relaxed)) ERREXIT(cinfo, JERR_NOTIMPL);
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scan > 0 && static_cast<uint64_t>(scan) > monitor->scanLimit) {
        monitor->tooManyScans = true;
        ERREXIT(cinfo, JERR_NOTIMPL);
    }
}

// A decode's failure: the scan limit, a file that could not be read, or libjpeg's error.
[[noreturn]] void ThrowDecodeError(const Decompressor& d, const DecodeMonitor& monitor, const ByteSource& source) {
    if (monitor.tooManyScans)
        throw JpegFailure(std::string(kTooManyScansPrefix) + std::to_string(monitor.scanLimit) + ")",
                          FailureFacts{.cause = FailureFacts::Cause::TooManyScans, .numbers = {monitor.scanLimit}});
    d.ThrowFailure(source);
}

// The memory a decode keeps that grows with the claimed size, and the blocks the file claims,
// known once the output size is: the coefficient buffer of a file of several scans, and what
// the sink keeps (or the whole picture, without a sink).
struct ClaimedMemory {
    uint64_t memory = 0;
    uint64_t blocks = 0;
};

ClaimedMemory ClaimedMemoryOf(j_decompress_ptr cinfo, const JpegRowSink* sink, uint32_t bytesPerPixel) {
    ClaimedMemory claim;
    const bool multipleScans = jpeg_has_multiple_scans(cinfo) != FALSE;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        claim.blocks += static_cast<uint64_t>(comp.width_in_blocks) * comp.height_in_blocks;
        if (!multipleScans) continue;
        // As libjpeg sizes each component's whole-image array: rounded up to whole MCUs.
        const auto roundUp = [](uint64_t n, uint64_t step) { return (n + step - 1) / step * step; };
        claim.memory += roundUp(comp.width_in_blocks, static_cast<uint64_t>(comp.h_samp_factor)) *
                        roundUp(comp.height_in_blocks, static_cast<uint64_t>(comp.v_samp_factor)) * sizeof(JBLOCK);
    }
    const auto width = static_cast<int32_t>(cinfo->output_width), height = static_cast<int32_t>(cinfo->output_height);
    claim.memory += sink != nullptr ? sink->HeldBytes(width, height)
                                    : static_cast<uint64_t>(cinfo->output_width) * cinfo->output_height * bytesPerPixel;
    return claim;
}

void StartDecode(void* context) {
    auto* s = static_cast<DecodeStep*>(context);
    j_decompress_ptr cinfo = &s->d->cinfo;
    jpeg_create_decompress(cinfo);
    s->d->InstallSource(s->source);
    cinfo->progress = &s->monitor->pub;
    (void)jpeg_read_header(cinfo, TRUE);
    // Only Huffman coding is supported, whatever the library could do.
    if (cinfo->arith_code) ERREXIT(cinfo, JERR_ARITH_NOTIMPL);
    s->components = cinfo->num_components;
    const J_COLOR_SPACE space = cinfo->jpeg_color_space;
    const bool known = (s->components == 1 && space == JCS_GRAYSCALE) ||
                       (s->components == 3 && (space == JCS_YCbCr || space == JCS_RGB)) ||
                       (s->components == 4 && (space == JCS_CMYK || space == JCS_YCCK));
    s->supported = known;
    if (!known) return;  // the caller fails with its own text

    cinfo->scale_num = 1;
    cinfo->scale_denom = static_cast<unsigned int>(s->scaleDenominator);
    cinfo->dct_method = JDCT_FLOAT;
    cinfo->do_block_smoothing = TRUE;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->buffered_image = FALSE;
    if (s->components == 4) {
        // libjpeg turns YCCK into CMYK; red, green and blue are made from that here.
        s->fourComponent = true;
        s->adobeInverted = cinfo->saw_Adobe_marker != FALSE;
        cinfo->out_color_space = JCS_CMYK;
    } else {
        if (s->grayscale) cinfo->out_color_space = JCS_GRAYSCALE;
        if (cinfo->out_color_space == JCS_GRAYSCALE || s->palette) {
            cinfo->quantize_colors = TRUE;
            cinfo->desired_number_of_colors = kPaletteLevels;
            s->quantized = true;
        }
    }
    jpeg_calc_output_dimensions(cinfo);
    const ClaimedMemory claim = ClaimedMemoryOf(cinfo, s->sink, s->quantized ? 1u : 3u);
    const uint64_t bytes = s->source.Bytes();
    const uint64_t pixels = static_cast<uint64_t>(cinfo->image_width) * cinfo->image_height;
    if (claimedsize::Refused(claim.memory, claim.blocks, bytes) ||
        claimedsize::WorkRefused(pixels, claim.blocks, bytes)) {
        s->refused = true;
        return;
    }
    // Each scan of a file of several scans is read into the whole coefficient buffer.
    if (jpeg_has_multiple_scans(cinfo))
        s->monitor->scanLimit =
            std::min<uint64_t>(s->monitor->scanLimit, claimedsize::ScansWithin(claim.blocks, bytes));
    cinfo->mem->max_memory_to_use =
        static_cast<long>(std::min<uint64_t>(claimedsize::LibjpegMemoryLimit(), static_cast<uint64_t>(LONG_MAX)));
    (void)jpeg_start_decompress(cinfo);
}

inline uint8_t MulDiv255(unsigned a, unsigned b) { return static_cast<uint8_t>((a * b + 127u) / 255u); }

// Adobe applications store CMYK inverted (0 = full ink); other writers store it plainly.
void CmykRowToRgb(const uint8_t* cmyk, uint8_t* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255u - c;
            m = 255u - m;
            y = 255u - y;
            k = 255u - k;
        }
        rgb[0] = MulDiv255(c, k);
        rgb[1] = MulDiv255(m, k);
        rgb[2] = MulDiv255(y, k);
    }
}

void ReadRows(void* context) {
    auto* s = static_cast<DecodeStep*>(context);
    j_decompress_ptr cinfo = &s->d->cinfo;
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* target = s->samples + static_cast<std::size_t>(cinfo->output_scanline) * s->stride;
        JSAMPROW row = s->fourComponent ? s->cmykRow : target;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
            break;  // a memory source never suspends; jpeg_finish_decompress then reports the shortfall
        if (s->fourComponent) CmykRowToRgb(s->cmykRow, target, cinfo->output_width, s->adobeInverted);
    }
    (void)jpeg_finish_decompress(cinfo);
}

// The palette of a quantized decode, complete before the first row is read.
void BuildPalette(const jpeg_decompress_struct& ci, std::array<uint32_t, 256>& palette) {
    for (int j = 0; j < ci.actual_number_of_colors && j < 256; ++j) {
        uint32_t r, g, b;
        if (ci.out_color_components == 1) {
            r = g = b = ci.colormap[0][j];
        } else {
            r = ci.colormap[0][j];
            g = ci.colormap[1][j];
            b = ci.colormap[2][j];
        }
        palette[static_cast<std::size_t>(j)] = (r << 16) | (g << 8) | b;
    }
}

// Expands one row of palette indices to red, green, blue bytes: the streamed decode and the
// encoder of a decoded one-component picture both need it.
void PaletteRowToRgb(const uint8_t* indices, const std::array<uint32_t, 256>& palette, std::size_t width,
                     uint8_t* rgb) {
    for (std::size_t x = 0; x < width; ++x) {
        const uint32_t p = palette[indices[x]];
        rgb[3 * x] = static_cast<uint8_t>(p >> 16);
        rgb[3 * x + 1] = static_cast<uint8_t>(p >> 8);
        rgb[3 * x + 2] = static_cast<uint8_t>(p);
    }
}

// As ReadRows, but each row goes to the sink as red, green, blue bytes and is not kept.
void StreamRows(void* context) {
    auto* s = static_cast<DecodeStep*>(context);
    j_decompress_ptr cinfo = &s->d->cinfo;
    const JDIMENSION width = cinfo->output_width;
    while (cinfo->output_scanline < cinfo->output_height) {
        const auto row = static_cast<int32_t>(cinfo->output_scanline);
        uint8_t* target = s->sink->RowBuffer(row);
        JSAMPROW into = s->sampleRow ? s->sampleRow : target;
        if (jpeg_read_scanlines(cinfo, &into, 1) != 1)
            break;  // a memory source never suspends; jpeg_finish_decompress then reports the shortfall
        if (s->fourComponent) {
            CmykRowToRgb(s->sampleRow, target, width, s->adobeInverted);
        } else if (s->quantized) {
            PaletteRowToRgb(s->sampleRow, *s->paletteMap, width, target);
        }
        s->sink->RowDone(row);
    }
    (void)jpeg_finish_decompress(cinfo);
}

// ---- Encoding (EncodeJpegFile) ----

// Checked by libjpeg between rows and between the passes of jpeg_finish_compress.
struct StopMonitor {
    jpeg_progress_mgr pub;
    const std::atomic<bool>* stop;
};

// Called by jpeg_write_scanlines and jpeg_finish_compress (and, for a sink with a stop flag,
// jpeg_start_decompress and jpeg_read_scanlines), now and then: leave the library
// through the error exit when the result is no longer wanted.
void CheckStop(j_common_ptr cinfo) {
    auto* monitor = reinterpret_cast<StopMonitor*>(cinfo->progress);
    if (monitor->stop->load(std::memory_order_relaxed)) ERREXIT(cinfo, JERR_NOTIMPL);
}

struct EncodeStep {
    Compressor* c;
    int32_t width, height;
    int quality;
    bool progressive;
    StopMonitor* monitor;
    const std::vector<uint8_t>* icc;
    const uint8_t* row = nullptr;
};

void StartEncode(void* context) {
    auto* s = static_cast<EncodeStep*>(context);
    j_compress_ptr cinfo = &s->c->cinfo;
    jpeg_create_compress(cinfo);
    InstallMemoryDestination(cinfo, s->c->dest);
    cinfo->progress = &s->monitor->pub;
    cinfo->image_width = static_cast<JDIMENSION>(s->width);
    cinfo->image_height = static_cast<JDIMENSION>(s->height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    cinfo->dct_method = JDCT_FLOAT;
    jpeg_set_quality(cinfo, s->quality, TRUE);
    if (s->progressive) jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    if (!s->icc->empty()) jpeg_write_icc_profile(cinfo, s->icc->data(), static_cast<unsigned int>(s->icc->size()));
}

void WriteOneRow(void* context) {
    auto* s = static_cast<EncodeStep*>(context);
    JSAMPROW row = const_cast<JSAMPROW>(s->row);
    (void)jpeg_write_scanlines(&s->c->cinfo, &row, 1);
}

void FinishEncode(void* context) { jpeg_finish_compress(&static_cast<EncodeStep*>(context)->c->cinfo); }

std::size_t CheckedImageBytes(uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
    // At most 65500 × 65500 × 4: no overflow in 64 bits.
    const uint64_t bytes = static_cast<uint64_t>(width) * height * bytesPerPixel;
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) throw std::bad_alloc();
    return static_cast<std::size_t>(bytes);
}

}  // namespace

void TJPEGImage::SetColorDepth(ColorDepth depth) {
    if (depth != depth_) {
        depth_ = depth;
        pixels_.reset();
    }
}

void TJPEGImage::SetGrayscale(bool grayscale) {
    if (grayscale != grayscale_) {
        grayscale_ = grayscale;
        pixels_.reset();
    }
}

void TJPEGImage::SetScaleDenominator(int denominator) {
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)
        throw std::invalid_argument("TJPEGImage::SetScaleDenominator: 1, 2, 4 or 8");
    if (denominator != scaleDenominator_) {
        scaleDenominator_ = denominator;
        pixels_.reset();
    }
}

int32_t TJPEGImage::Width() const { return pixels_ ? pixels_->width : static_cast<int32_t>(headerWidth_); }

int32_t TJPEGImage::Height() const { return pixels_ ? pixels_->height : static_cast<int32_t>(headerHeight_); }

namespace {

// Opens a file to load, with the open failure's text. Only a regular file is read: a named
// pipe would block the open or the read for good, a device or a socket has no end, a folder
// has no bytes. The kind is checked before the open (which must not wait for a writer), and
// again on what was opened, without waiting, in case the name changed hands in between.
int OpenToLoad(const std::string& path, struct stat& info) {
    if (::stat(path.c_str(), &info) != 0) ThrowSystemFailure(path, FailureFacts::Cause::CannotOpen, errno);
    if (!S_ISREG(info.st_mode)) ThrowNotRegular(path, FailureFacts::Cause::CannotOpen, info);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) ThrowSystemFailure(path, FailureFacts::Cause::CannotOpen, errno);
    FileCloser closer{fd};
    if (::fstat(fd, &info) != 0) ThrowSystemFailure(path, FailureFacts::Cause::CannotOpen, errno);
    if (!S_ISREG(info.st_mode)) ThrowNotRegular(path, FailureFacts::Cause::CannotOpen, info);
    closer.fd = -1;
    return fd;
}

// The parse of a source's headers: the size, the scans' kind, and what the load was asked to
// read besides. Every failure throws.
struct ParsedHeaders {
    uint32_t width = 0, height = 0;
    bool multipleScans = false;
    int orientation = 1;
    std::vector<uint8_t> icc;
};

ParsedHeaders ParseHeaders(const ByteSource& source, bool readOrientation, bool readIcc) {
    Decompressor d;
    d.TakeBuffer(source, kHeaderBuffer);
    ParseStep step{&d, source, readOrientation, readIcc};
    const bool parsed = RunLibjpegStep(d.err, Parse, &step);
    const std::unique_ptr<JOCTET, void (*)(void*)> icc(step.icc, std::free);
    if (!parsed) d.ThrowFailure(source);
    ParsedHeaders headers;
    headers.width = step.width;
    headers.height = step.height;
    headers.multipleScans = step.multipleScans;
    if (readOrientation) headers.orientation = OrientationOf(d.cinfo);
    if (icc) headers.icc.assign(icc.get(), icc.get() + step.iccLength);
    return headers;
}

}  // namespace

struct TJPEGImage::SourceFile {
    int fd;
    uint64_t length;

    SourceFile(int descriptor, uint64_t bytes) : fd(descriptor), length(bytes) {}
    ~SourceFile() { ::close(fd); }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
};

void TJPEGImage::LoadJpegFile(const std::string& path) {
    struct stat info;
    FileCloser closer{OpenToLoad(path, info)};
    const uint64_t length = static_cast<uint64_t>(info.st_size);
    if (length > static_cast<uint64_t>(PTRDIFF_MAX)) throw std::bad_alloc();
    auto file = std::make_shared<const SourceFile>(closer.fd, length);
    closer.fd = -1;

    fileData_.clear();
    fileData_.shrink_to_fit();
    pixels_.reset();
    headerWidth_ = 0;
    headerHeight_ = 0;
    orientation_ = 1;
    iccProfile_.clear();
    file_ = std::move(file);
    if (length == 0) return;  // as an empty file's data: 0 × 0, the progressive flag unchanged

    ParsedHeaders headers = ParseHeaders(ByteSource{nullptr, file_->fd, length}, readOrientation_, readIccProfile_);
    headerWidth_ = headers.width;
    headerHeight_ = headers.height;
    progressive_ = headers.multipleScans;
    orientation_ = headers.orientation;
    iccProfile_ = std::move(headers.icc);
}

void TJPEGImage::LoadJpegHeader(const std::string& path) {
    struct stat info;
    FileCloser closer{OpenToLoad(path, info)};

    fileData_.clear();
    fileData_.shrink_to_fit();
    file_.reset();
    pixels_.reset();
    headerWidth_ = 0;
    headerHeight_ = 0;
    orientation_ = 1;
    iccProfile_.clear();

    const uint64_t length = static_cast<uint64_t>(info.st_size);
    if (length > static_cast<uint64_t>(PTRDIFF_MAX)) throw std::bad_alloc();
    if (length == 0) return;  // as an empty file's data: 0 × 0, the progressive flag unchanged

    const ParsedHeaders headers = ParseHeaders(ByteSource{nullptr, closer.fd, length}, false, false);
    headerWidth_ = headers.width;
    headerHeight_ = headers.height;
    progressive_ = headers.multipleScans;
}

void TJPEGImage::LoadJpegData(std::vector<uint8_t> data) {
    file_.reset();
    pixels_.reset();
    headerWidth_ = 0;
    headerHeight_ = 0;
    orientation_ = 1;
    iccProfile_.clear();
    fileData_ = std::move(data);
    if (fileData_.empty()) return;

    ParsedHeaders headers = ParseHeaders(ByteSource{&fileData_}, readOrientation_, readIccProfile_);
    headerWidth_ = headers.width;
    headerHeight_ = headers.height;
    progressive_ = headers.multipleScans;
    orientation_ = headers.orientation;
    iccProfile_ = std::move(headers.icc);
}

uint64_t TJPEGImage::SourceBytes() const { return file_ ? file_->length : fileData_.size(); }

uint64_t TJPEGImage::SourceMemory() const {
    return file_ ? std::min<uint64_t>(kReadBuffer, file_->length) : fileData_.size();
}

namespace {

// Starts a decode with the monitor installed and the file's claim checked; every failure throws.
void StartDecodeChecked(Decompressor& d, DecodeStep& step, DecodeMonitor& monitor) {
    monitor.pub.progress_monitor = CheckDecode;
    step.monitor = &monitor;
    d.TakeBuffer(step.source, TJPEGImage::kReadBuffer);
    if (!RunLibjpegStep(d.err, StartDecode, &step)) ThrowDecodeError(d, monitor, step.source);
    if (!step.supported)
        throw JpegFailure(std::string(kUnsupportedComponentsPrefix) + std::to_string(step.components) + ")",
                          FailureFacts{.cause = FailureFacts::Cause::UnsupportedComponents,
                                       .numbers = {static_cast<uint64_t>(step.components)}});
    if (step.refused)
        throw JpegFailure(claimedsize::RefusalText(d.cinfo.image_width, d.cinfo.image_height, step.source.Bytes()),
                          FailureFacts{.cause = FailureFacts::Cause::ClaimTooLarge,
                                       .numbers = {d.cinfo.image_width, d.cinfo.image_height, step.source.Bytes()}});
}

}  // namespace

void TJPEGImage::DecodeJpeg() {
    if (pixels_) return;
    pixels_ = Pixels{};  // not emplace(): clang rejects it for a nested class with member initializers

    Decompressor d;
    DecodeStep step{&d, file_ ? ByteSource{nullptr, file_->fd, file_->length} : ByteSource{&fileData_}, grayscale_,
                    depth_ == ColorDepth::Palette8, scaleDenominator_};
    DecodeMonitor monitor{};
    StartDecodeChecked(d, step, monitor);

    const jpeg_decompress_struct& ci = d.cinfo;
    Pixels& px = *pixels_;
    const uint32_t bytesPerPixel = step.quantized ? 1u : 3u;
    std::vector<uint8_t> samples(CheckedImageBytes(ci.output_width, ci.output_height, bytesPerPixel));
    std::vector<uint8_t> cmykRow(step.fourComponent ? static_cast<std::size_t>(ci.output_width) * 4u : 0u);
    px.width = static_cast<int32_t>(ci.output_width);
    px.height = static_cast<int32_t>(ci.output_height);
    px.indexed = step.quantized;
    px.samples = std::move(samples);
    if (step.quantized) BuildPalette(ci, px.palette);
    step.samples = px.samples.data();
    step.stride = static_cast<std::size_t>(ci.output_width) * bytesPerPixel;
    step.cmykRow = cmykRow.data();
    if (!RunLibjpegStep(d.err, ReadRows, &step)) ThrowDecodeError(d, monitor, step.source);
}

std::optional<JpegDamage> TJPEGImage::DecodeJpegRows(JpegRowSink& sink) const {
    Decompressor d;
    DecodeStep step{&d, file_ ? ByteSource{nullptr, file_->fd, file_->length} : ByteSource{&fileData_}, grayscale_,
                    depth_ == ColorDepth::Palette8, scaleDenominator_};
    DecodeMonitor monitor{};
    monitor.stop = sink.StopFlag();
    step.sink = &sink;  // asked what it will keep before the decode starts
    StartDecodeChecked(d, step, monitor);

    const jpeg_decompress_struct& ci = d.cinfo;
    std::array<uint32_t, 256> palette{};
    if (step.quantized) BuildPalette(ci, palette);
    const std::size_t sampleBytes = step.fourComponent ? 4u : step.quantized ? 1u : 0u;
    std::vector<uint8_t> sampleRow(static_cast<std::size_t>(ci.output_width) * sampleBytes);
    sink.Begin(static_cast<int32_t>(ci.output_width), static_cast<int32_t>(ci.output_height));
    step.sampleRow = sampleBytes ? sampleRow.data() : nullptr;
    step.paletteMap = &palette;
    if (!RunLibjpegStep(d.err, StreamRows, &step)) ThrowDecodeError(d, monitor, step.source);
    if (d.err.damageCode == 0) return std::nullopt;
    return JpegDamage{d.err.damageCode, d.err.damageMessage, d.err.damageScan, d.err.damageFirstRow};
}

void TJPEGImage::CopyRow32(int32_t row, uint32_t* out) const {
    if (!pixels_ || row < 0 || row >= pixels_->height) throw std::out_of_range("TJPEGImage::CopyRow32: no such row");
    const Pixels& px = *pixels_;
    const std::size_t w = static_cast<std::size_t>(px.width);
    if (px.indexed) {
        const uint8_t* in = px.samples.data() + static_cast<std::size_t>(row) * w;
        for (std::size_t x = 0; x < w; ++x)
            out[x] = px.palette[in[x]];
    } else {
        const uint8_t* in = px.samples.data() + static_cast<std::size_t>(row) * w * 3u;
        for (std::size_t x = 0; x < w; ++x, in += 3)
            out[x] = (static_cast<uint32_t>(in[0]) << 16) | (static_cast<uint32_t>(in[1]) << 8) | in[2];
    }
}

void TJPEGImage::Assign(const uint32_t* topDownWords, int32_t width, int32_t height) {
    if (width < 0 || height < 0) throw std::invalid_argument("TJPEGImage::Assign: negative size");
    Pixels px;
    px.width = width;
    px.height = height;
    px.samples.resize(CheckedImageBytes(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 3u));
    uint8_t* out = px.samples.data();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i, out += 3) {
        const uint32_t p = topDownWords[i];
        out[0] = static_cast<uint8_t>(p >> 16);
        out[1] = static_cast<uint8_t>(p >> 8);
        out[2] = static_cast<uint8_t>(p);
    }
    pixels_ = std::move(px);
    file_.reset();
    fileData_.clear();
    fileData_.shrink_to_fit();
}

struct JpegRowEncoder::State {
    Compressor c;
    StopMonitor monitor{};
    std::atomic<bool> stop{false};
    EncodeStep step{};
    std::vector<uint8_t> icc;
    bool started = false;
};

JpegRowEncoder::JpegRowEncoder(int32_t width, int32_t height, uint8_t quality, bool progressive,
                               std::vector<uint8_t> iccProfile)
    : state_(std::make_unique<State>()) {
    if (width < 0 || height < 0) throw std::invalid_argument("JpegRowEncoder: negative size");
    state_->monitor.pub.progress_monitor = CheckStop;
    state_->monitor.stop = &state_->stop;
    state_->icc = std::move(iccProfile);
    state_->step = EncodeStep{&state_->c, width, height, quality, progressive, &state_->monitor, &state_->icc};
}

JpegRowEncoder::~JpegRowEncoder() = default;

void JpegRowEncoder::Stop() { state_->stop.store(true, std::memory_order_relaxed); }

void JpegRowEncoder::WriteRow(const uint8_t* rgb) {
    State& st = *state_;
    if (!st.started) {
        st.started = true;
        if (!RunLibjpegStep(st.c.err, StartEncode, &st.step)) ThrowJpegError(st.c.err);
    }
    st.step.row = rgb;
    if (!RunLibjpegStep(st.c.err, WriteOneRow, &st.step)) ThrowJpegError(st.c.err);
}

std::vector<uint8_t> JpegRowEncoder::Finish() {
    State& st = *state_;
    if (st.step.width == 0 || st.step.height == 0) return {};
    if (!st.started) throw std::logic_error("JpegRowEncoder::Finish: no row was written");
    if (!RunLibjpegStep(st.c.err, FinishEncode, &st.step)) ThrowJpegError(st.c.err);
    return std::vector<uint8_t>(st.c.dest.buffer, st.c.dest.buffer + st.c.dest.length);
}

std::vector<uint8_t> TJPEGImage::EncodeStream() const {
    if (!pixels_ || pixels_->width == 0 || pixels_->height == 0) return {};
    const Pixels& px = *pixels_;
    const std::size_t w = static_cast<std::size_t>(px.width);
    std::vector<uint8_t> rgbRow(px.indexed ? w * 3u : 0u);
    JpegRowEncoder encoder(px.width, px.height, quality_, progressive_);
    for (int32_t row = 0; row < px.height; ++row) {
        if (!px.indexed) {
            encoder.WriteRow(px.samples.data() + static_cast<std::size_t>(row) * w * 3u);
            continue;
        }
        PaletteRowToRgb(px.samples.data() + static_cast<std::size_t>(row) * w, px.palette, w, rgbRow.data());
        encoder.WriteRow(rgbRow.data());
    }
    return encoder.Finish();
}

const std::vector<uint8_t>& TJPEGImage::EncodeJpegData() {
    fileData_ = EncodeStream();
    file_.reset();
    return fileData_;
}

void TJPEGImage::TakeEncoded(std::vector<uint8_t> stream) {
    pixels_.reset();
    file_.reset();
    fileData_ = std::move(stream);
}

void TJPEGImage::EncodeJpegFile(const std::string& path) {
    // The stream exists in full before the destination is touched.
    EncodeJpegData();
    WriteJpegFile(path);
}

bool TJPEGImage::WriteJpegFile(const std::string& path, ExistingOutput existing) const {
    const std::shared_ptr<const OpenFolder> folder = OpenFolder::Open(OpenFolder::FolderOf(path));
    return WriteJpegFile(*folder, OpenFolder::NameOf(path), path, existing);
}

bool TJPEGImage::WriteJpegFile(const OpenFolder& folder, const std::string& name, const std::string& shown,
                               ExistingOutput existing) const {
    if (folder.Fd() < 0) ThrowSystemFailure(shown, FailureFacts::Cause::CannotCreate, folder.Error());
    const int at = folder.Fd();
    // What is at the destination is looked at, never opened or followed. Only a regular file,
    // a symbolic link (replaced itself: its target is never touched) or a name not yet taken
    // is written: a named pipe would block an open until a reader comes, a device or a socket
    // would take the stream somewhere else, a folder cannot be written.
    bool replacing = false;
    std::optional<OutputFile::Kept> kept;
    struct stat info;
    if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (existing == ExistingOutput::Keep) return false;
        if (existing == ExistingOutput::Refuse) ThrowNameTaken(shown);
        replacing = true;
        if (S_ISREG(info.st_mode)) {
            // A read-only file is refused, as its owner asked; asked of the file, not opened.
            if (::faccessat(at, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
                ThrowSystemFailure(shown, FailureFacts::Cause::CannotCreate, errno);
            // The user's own photo keeps its permissions, but never set-user-ID, set-group-ID
            // or sticky; another user's file gives the user's own default, as a new name does.
            if (info.st_uid == ::geteuid()) kept = OutputFile::Kept{info.st_mode & 0777, info.st_gid};
        } else if (!S_ISLNK(info.st_mode)) {
            ThrowNotRegular(shown, FailureFacts::Cause::CannotCreate, info);
        }
    }

    // The stream goes to a new file beside the destination, which replaces the destination
    // only once it is complete (jpeg/outputfile.h): a write that stops half-way, or an
    // interrupted program, leaves the old file as it was, or no file. Where no new file can be
    // made (a full disk, a folder the user may not add to), the photo fails and the old file stays.
    OutputFile output(at, name, replacing, kept, existing);
    if (const int error = output.Create()) ThrowSystemFailure(shown, FailureFacts::Cause::CannotCreate, error);
    int error = output.Write(fileData_.data(), fileData_.size());
    if (error == 0) error = output.Commit();
    if (error == EEXIST && existing == ExistingOutput::Keep) return false;
    if (error == EEXIST && existing == ExistingOutput::Refuse) ThrowNameTaken(shown);
    if (error != 0)
        throw JpegFailure(std::string(kStreamWriteError) + "。" + std::strerror(error),
                          FailureFacts{.cause = FailureFacts::Cause::WriteError, .systemError = error});
    return true;
}
