#pragma once

#include <cstdint>
#include <string>

#include "convert/rowpipeline.h"

enum class ConvertStatus { Written, SourceUnreadable, DestinationUnwritable };

struct ConvertResult {
    ConvertStatus status;
    std::string detail;  // the JpegFailure text of a failed load or save; empty when written
};

// Converts one JPEG file into a new one of exactly targetWidth × targetHeight at quality:
// load, decode at full size, AreaResample, encode, write. A failed load or save is returned
// (the caller shows the path followed by kLoadFailedSuffix / kSaveFailedSuffix, see
// convertmessages.h); every other failure (decoding, memory) propagates as an exception
// and writes nothing. Sizes below 1 throw std::invalid_argument before anything happens.
ConvertResult ConvertJpegFile(const std::string& sourcePath, const std::string& destPath, int32_t targetWidth,
                              int32_t targetHeight, uint8_t quality);

// The same, with the second thread of the conversion started through startThread. When it
// throws std::system_error (no thread to be had) the conversion runs on the calling thread
// and writes the same bytes.
ConvertResult ConvertJpegFile(const std::string& sourcePath, const std::string& destPath, int32_t targetWidth,
                              int32_t targetHeight, uint8_t quality, const ThreadStarter& startThread);
