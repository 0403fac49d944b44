#pragma once

// The libjpeg managers that TJPEGImage supplies: error manager, in-memory and file sources and
// a growing in-memory destination. Internal to the conversion engine.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

// error_exit records msg_code with libjpeg's text for it and jumps back to the guard that is
// running. Warnings never stop an operation and nothing is printed; the first warning that
// means lost picture data is recorded (plain arrays: it is written from inside libjpeg, where
// nothing may throw).
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code = 0;
    char message[JMSG_LENGTH_MAX] = {};
    // The first damage warning (see IsDamageWarning), 0 when none came.
    int damageCode = 0;
    char damageMessage[JMSG_LENGTH_MAX] = {};
    int damageScan = 0;       // input_scan_number then: 1 for a sequential file's only scan
    long damageFirstRow = 0;  // the first output row of the iMCU row being read then, from 0
};

// The warnings after which part of the picture is missing or wrong (premature end, corrupt
// entropy-coded data, a broken progression). Extraneous bytes before a marker are not among
// them: many cameras pad their files so, and every pixel is still decoded.
bool IsDamageWarning(int code);

// Fills pub with libjpeg's standard routines, then overrides exit and message output.
jpeg_error_mgr* InstallErrorManager(JpegErrorManager& manager);

// Runs step(context) with the manager's jump target set. Returns false when libjpeg ended
// it through error_exit (manager.code says why). step must keep no object with a
// destructor alive across its libjpeg calls; this function keeps none either.
bool RunLibjpegStep(JpegErrorManager& manager, void (*step)(void*), void* context);

// Reads from bytes the caller keeps alive. Running dry before any byte is libjpeg's
// empty-input error; running dry later inserts an EOI marker with a warning, as libjpeg's
// own sources do, so cut-off data decodes with a gray rest.
struct JpegMemorySource {
    jpeg_source_mgr pub;
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

void InstallMemorySource(j_decompress_ptr cinfo, JpegMemorySource& source, const uint8_t* data, std::size_t size);

// Reads an open file on demand through a bounded buffer that the caller owns, so that memory
// follows what is decoded rather than the file's size, and parsing the headers reads little more
// than the headers: a marker payload that libjpeg skips is passed over unread. Reads go by
// position (pread), so one descriptor serves a header parse and later decodes alike. It behaves
// as JpegMemorySource over the file's `length` bytes would (the same warnings, the same end of
// data); libjpeg stops asking at the end-of-image marker, so what follows it is never read. A read
// that stops before `length` sets readFailed and ends the operation with libjpeg's read error,
// which the caller reports as the file's read failure.
struct JpegFileSource {
    jpeg_source_mgr pub;
    int fd = -1;
    std::size_t length = 0;    // the file's size when it was opened
    std::size_t position = 0;  // bytes of the file consumed or skipped so far
    bool readFailed = false;
    uint8_t* buffer = nullptr;
    std::size_t capacity = 0;
};

void InstallFileSource(j_decompress_ptr cinfo, JpegFileSource& source, int fd, std::size_t length, uint8_t* buffer,
                       std::size_t capacity);

// Writes into a malloc'ed buffer that doubles when full; the owner frees it.
struct JpegMemoryDestination {
    jpeg_destination_mgr pub;
    uint8_t* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;  // valid after jpeg_finish_compress

    ~JpegMemoryDestination();
};

void InstallMemoryDestination(j_compress_ptr cinfo, JpegMemoryDestination& destination);
