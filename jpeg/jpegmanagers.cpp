#include "jpeg/jpegmanagers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

// Called by libjpeg on any fatal error: remember the code and its text, and leave the library.
void ErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    manager->code = cinfo->err->msg_code;
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Called by libjpeg for warnings (level -1) and trace messages: nothing is shown, nothing
// stops; the first damage warning of a decode is remembered with where the decoder was.
void EmitMessage(j_common_ptr cinfo, int level) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level >= 0 || manager->damageCode != 0 || !cinfo->is_decompressor) return;
    if (!IsDamageWarning(cinfo->err->msg_code)) return;
    manager->damageCode = cinfo->err->msg_code;
    (*cinfo->err->format_message)(cinfo, manager->damageMessage);
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    manager->damageScan = d->input_scan_number;
    manager->damageFirstRow =
        static_cast<long>(d->input_iMCU_row) * d->max_v_samp_factor * std::max(d->min_DCT_scaled_size, 1);
}
void OutputMessage(j_common_ptr) {}

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

// Called by jpeg_read_header/jpeg_start_decompress before the first read: the bytes are
// set up already.
void InitSource(j_decompress_ptr) {}

// Called by libjpeg when the buffer runs dry, that is, when the data ends.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JpegMemorySource*>(cinfo->src);
    if (source->size == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kFakeEoi;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

// Called by libjpeg to skip a marker's payload that it does not use.
void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (static_cast<std::size_t>(count) > src->bytes_in_buffer) {
        count -= static_cast<long>(src->bytes_in_buffer);
        (void)(*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Called by jpeg_finish_decompress; the bytes belong to the caller.
void TermSource(j_decompress_ptr) {}

// Called by libjpeg when the file source's buffer is used up: the next bufferful, or, at the
// file's end, what the memory source gives at the end of its bytes.
boolean FillFromFile(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JpegFileSource*>(cinfo->src);
    if (source->position >= source->length) {
        if (source->length == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        cinfo->src->next_input_byte = kFakeEoi;
        cinfo->src->bytes_in_buffer = 2;
        return TRUE;
    }
    const std::size_t wanted = std::min(source->capacity, source->length - source->position);
    ssize_t got;
    do {
        got = ::pread(source->fd, source->buffer, wanted, static_cast<off_t>(source->position));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        source->readFailed = true;
        ERREXIT(cinfo, JERR_FILE_READ);
    }
    source->position += static_cast<std::size_t>(got);
    cinfo->src->next_input_byte = source->buffer;
    cinfo->src->bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

// Called by libjpeg to skip a marker's payload: within the file it is passed over unread.
void SkipInFile(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* source = reinterpret_cast<JpegFileSource*>(cinfo->src);
    jpeg_source_mgr* src = cinfo->src;
    auto left = static_cast<std::size_t>(count);
    if (left <= src->bytes_in_buffer) {
        src->next_input_byte += left;
        src->bytes_in_buffer -= left;
        return;
    }
    left -= src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    const std::size_t unread = source->length - source->position;
    const std::size_t skip = std::min(left, unread);
    source->position += skip;
    left -= skip;
    // Past the end: the inserted end markers are skipped as the memory source skips them.
    while (left > src->bytes_in_buffer) {
        left -= src->bytes_in_buffer;
        (void)(*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += left;
    src->bytes_in_buffer -= left;
}

constexpr std::size_t kFirstCapacity = 64 * 1024;

// Called by jpeg_start_compress: take the first buffer.
void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
    if (dest->buffer == nullptr) {
        dest->buffer = static_cast<uint8_t*>(std::malloc(kFirstCapacity));
        if (dest->buffer == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
        dest->capacity = kFirstCapacity;
    }
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

// Called by libjpeg when the buffer is full: double it and go on behind the old end.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
    const std::size_t used = dest->capacity;
    if (used > SIZE_MAX / 2) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
    auto* grown = static_cast<uint8_t*>(std::realloc(dest->buffer, used * 2));
    if (grown == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
    dest->buffer = grown;
    dest->capacity = used * 2;
    dest->pub.next_output_byte = grown + used;
    dest->pub.free_in_buffer = dest->capacity - used;
    return TRUE;
}

// Called by jpeg_finish_compress: note how much of the buffer is stream.
void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
    dest->length = dest->capacity - dest->pub.free_in_buffer;
}

}  // namespace

bool IsDamageWarning(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

jpeg_error_mgr* InstallErrorManager(JpegErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = ErrorExit;
    manager.pub.emit_message = EmitMessage;
    manager.pub.output_message = OutputMessage;
    manager.pub.trace_level = 0;
    manager.code = 0;
    manager.message[0] = '\0';
    manager.damageCode = 0;
    manager.damageMessage[0] = '\0';
    return &manager.pub;
}

bool RunLibjpegStep(JpegErrorManager& manager, void (*step)(void*), void* context) {
    if (setjmp(manager.jump) != 0) return false;
    step(context);
    return true;
}

void InstallMemorySource(j_decompress_ptr cinfo, JpegMemorySource& source, const uint8_t* data, std::size_t size) {
    source.data = data;
    source.size = size;
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInputBuffer;
    source.pub.skip_input_data = SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.pub.next_input_byte = data;
    source.pub.bytes_in_buffer = size;
    cinfo->src = &source.pub;
}

void InstallFileSource(j_decompress_ptr cinfo, JpegFileSource& source, int fd, std::size_t length, uint8_t* buffer,
                       std::size_t capacity) {
    source.fd = fd;
    source.buffer = buffer;
    source.capacity = capacity;
    source.length = length;
    source.position = 0;
    source.readFailed = false;
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillFromFile;
    source.pub.skip_input_data = SkipInFile;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    cinfo->src = &source.pub;
}

void InstallMemoryDestination(j_compress_ptr cinfo, JpegMemoryDestination& destination) {
    destination.pub.init_destination = InitDestination;
    destination.pub.empty_output_buffer = EmptyOutputBuffer;
    destination.pub.term_destination = TermDestination;
    destination.pub.next_output_byte = nullptr;
    destination.pub.free_in_buffer = 0;
    cinfo->dest = &destination.pub;
}

JpegMemoryDestination::~JpegMemoryDestination() { std::free(buffer); }
