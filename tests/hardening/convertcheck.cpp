/*
 * Runs one file conversion and reduces whatever happens, a returned status or an exception, to one
 * outcome code. Failures are also checked for what they leave behind: a destination that was
 * absent before must still be absent, and a reported failure must carry text, or the code becomes
 * kBadResult. A written file counts only when it loads again with the requested size.
 */
#include "convertcheck.h"

#include <filesystem>
#include <new>

#include "convert/convertfile.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"

const char* OutcomeName(int code) {
    switch (code) {
        case kWritten:
            return "written";
        case kLoadFailed:
            return "load failed";
        case kSaveFailed:
            return "save failed";
        case kDecodeFailed:
            return "decode failed";
        case kOutOfMemory:
            return "out of memory";
        case kOtherFailure:
            return "other failure";
        case kBadResult:
            return "bad result";
        default:
            return "?";
    }
}

int ConvertAndCheck(const std::string& source, const std::string& dest, int32_t width, int32_t height,
                    uint8_t quality) {
    // Taken before the conversion, since a destination that was already there says nothing about
    // leftovers; the checks below then ignore its presence.
    const bool existed = std::filesystem::exists(dest);
    try {
        const ConvertResult r = ConvertJpegFile(source, dest, width, height, quality);
        switch (r.status) {
            case ConvertStatus::SourceUnreadable:
                // The failure carries its text, and nothing is written.
                return !r.detail.empty() && (existed || !std::filesystem::exists(dest)) ? kLoadFailed : kBadResult;
            case ConvertStatus::DestinationUnwritable:
                return !r.detail.empty() && (existed || !std::filesystem::exists(dest)) ? kSaveFailed : kBadResult;
            case ConvertStatus::Written:
                break;
            case ConvertStatus::OutputExists:  // asked for by no conversion here
            case ConvertStatus::OverSizeLimit:
                return kBadResult;
        }
        // When dest is new, a JpegFailure from this reload finds the file present in the handler
        // below and so gives kBadResult, not kDecodeFailed.
        TJPEGImage written;
        written.LoadJpegFile(dest);
        return written.Width() == width && written.Height() == height ? kWritten : kBadResult;
    } catch (const JpegFailure& e) {
        return std::string(e.what()).empty() || (!existed && std::filesystem::exists(dest)) ? kBadResult
                                                                                            : kDecodeFailed;
    } catch (const std::bad_alloc&) {
        return !existed && std::filesystem::exists(dest) ? kBadResult : kOutOfMemory;
    } catch (...) {
        return !existed && std::filesystem::exists(dest) ? kBadResult : kOtherFailure;
    }
}
