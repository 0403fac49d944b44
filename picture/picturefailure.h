#pragma once

#include <cstdint>
#include <string>

#include "jpeg/filekind.h"

// The failures that every format's reader shares, as JpegFailure with their facts.

// The format's library refused the file (FailureFacts::Cause::PictureLibrary), in its own words.
[[noreturn]] void ThrowPictureFailure(FileKind kind, const std::string& libraryWords);

// A header that claims a picture the file's bytes cannot describe (FailureFacts::Cause::
// ClaimTooLarge), worded as a JPEG's (claimedsize::RefusalText).
[[noreturn]] void ThrowClaimTooLarge(uint64_t width, uint64_t height, uint64_t fileBytes);

// "PNG", "WebP", "HEIF", "AVIF": the format's name in texts.
const char* FormatName(FileKind kind);
