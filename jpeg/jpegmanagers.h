#pragma once

// The libjpeg managers that TJPEGImage supplies: error manager, in-memory source and a
// growing in-memory destination. Internal to the conversion engine.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

// error_exit records msg_code and jumps back to the guard that is running; messages and
// warnings are swallowed, so warnings never stop an operation.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code = 0;
};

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

// Writes into a malloc'ed buffer that doubles when full; the owner frees it.
struct JpegMemoryDestination {
    jpeg_destination_mgr pub;
    uint8_t* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t length = 0;  // valid after jpeg_finish_compress

    ~JpegMemoryDestination();
};

void InstallMemoryDestination(j_compress_ptr cinfo, JpegMemoryDestination& destination);
