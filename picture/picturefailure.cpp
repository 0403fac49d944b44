/*
 * Builds the failures that the format readers share: each JpegFailure carries a finished text and,
 * beside it, the separate facts it was made from.
 */
#include "picture/picturefailure.h"

#include "jpeg/claimedsize.h"
#include "jpeg/jpegfailure.h"

void ThrowPictureFailure(FileKind kind, const std::string& libraryWords) {
    // The text gets the format's name in front, as in "PNG: the file ends early"; the facts keep
    // the bare words.
    throw JpegFailure(std::string(FormatName(kind)) + ": " + libraryWords,
                      FailureFacts{.cause = FailureFacts::Cause::PictureLibrary, .words = libraryWords, .kind = kind});
}

void ThrowClaimTooLarge(uint64_t width, uint64_t height, uint64_t fileBytes) {
    // The text takes sides of 32 bits, so callers must stay within that range; the facts keep all
    // 64.
    throw JpegFailure(claimedsize::RefusalText(static_cast<uint32_t>(width), static_cast<uint32_t>(height), fileBytes),
                      FailureFacts{.cause = FailureFacts::Cause::ClaimTooLarge, .numbers = {width, height, fileBytes}});
}

const char* FormatName(FileKind kind) {
    switch (kind) {
        case FileKind::Png:
            return "PNG";
        case FileKind::WebP:
            return "WebP";
        case FileKind::Heif:
            return "HEIF";
        case FileKind::Avif:
            return "AVIF";
        case FileKind::Gif:
            return "GIF";
        case FileKind::Tiff:
            return "TIFF";
        case FileKind::Bmp:
            return "BMP";
        default:
            return "JPEG";
    }
}
