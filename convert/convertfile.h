#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TJPEGImage;

#include "convert/rowpipeline.h"
#include "jpeg/jpegdamage.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/openfolder.h"
#include "jpeg/outputfile.h"
#include "picture/picturesource.h"

// OutputExists: a file was at the output's name, and the job asked to keep it
// (ExistingOutput::Keep, kavrino-batch --no-clobber): nothing was written.
// OverSizeLimit: even at quality 1 the output is larger than ConversionOptions::maxBytes
// (kavrino-batch --max-bytes): nothing was written.
enum class ConvertStatus { Written, SourceUnreadable, DestinationUnwritable, OutputExists, OverSizeLimit };

struct ConvertResult {
    ConvertStatus status;
    std::string detail;  // the JpegFailure text of a failed load or save; empty when written
    // The failure in parts, for a report in its reader's language (JpegFailure::Facts); Other when
    // only detail says it, and under ConversionOptions::strict, where damage says it.
    FailureFacts facts = {};
    // The source decoded only with lost data: written with the lost part grey, or, under
    // ConversionOptions::strict, SourceUnreadable with the warning as its detail.
    std::optional<JpegDamage> damage = std::nullopt;
    // Under ConversionOptions::maxBytes: the quality chosen and the size of the stream at it
    // (OverSizeLimit: quality 1 and the size there). 0 otherwise.
    uint8_t quality = 0;
    uint64_t bytes = 0;
    // The source holds several pictures (an animation, an image sequence) and only its first was
    // converted (PictureSource::FirstOfSeveral).
    bool firstOfSeveral = false;
};

// What kavrino-batch may ask beyond the window's conversion; all off gives the window's.
struct ConversionOptions {
    bool autoOrient = false;  // the EXIF orientation is applied before resizing
    bool keepIcc = false;     // the source's ICC profile is written into the output
    bool strict = false;      // a damaged source is a failure and writes nothing
    // Not 0: the stream is the one at the highest quality from the one asked down to 1 whose
    // size is at most this many bytes, found by bisection on encodes of the same resampled
    // pixels (which are kept for it, width x height x 3 bytes); the quality one above it does
    // not fit. Byte for byte the stream of a plain conversion at that quality.
    uint64_t maxBytes = 0;
    // The source is read in whichever format its first bytes say (picture/openpicture.h); off,
    // it is read as a JPEG, as the window lists only JPEG files.
    bool anyFormat = false;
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
                              int32_t targetHeight, uint8_t quality, const ThreadStarter& startThread,
                              const ConversionOptions& options = {});

// The same conversion in three steps, for a caller that converts several files at once and
// writes them in list order (PhotoBatch); ConvertJpegFile runs them one after the other.
//
// 1. Reads and parses the source into image (set up as the conversion needs it, reading the
//    orientation and the profile when options ask for them); a failure is SourceUnreadable.
ConvertResult LoadConversionSource(const std::string& sourcePath, TJPEGImage& image,
                                   const ConversionOptions& options = {});
// The same into a picture source of any format when options.anyFormat asks (else a JPEG's).
ConvertResult LoadConversionSource(const std::string& sourcePath, std::unique_ptr<PictureSource>& source,
                                   const ConversionOptions& options = {});
// 2. Decodes the loaded image, resamples it to targetWidth × targetHeight and encodes it at
//    quality into stream. A failed encode is DestinationUnwritable; decoding failures throw.
//    Sizes below 1 throw std::invalid_argument.
//    The pipeline's second thread is started through startThread (see ConvertJpegFile above);
//    an empty startThread runs the whole conversion on the calling thread.
//    With an orientation read by step 1 (2 to 8), the decoded rows are put upright first
//    (convert/orientedrows.h) and the target size is the upright one. A damaged source is
//    reported in the result (see ConvertResult::damage).
//    The image's compression quality becomes the one written.
ConvertResult EncodeConversion(TJPEGImage& image, int32_t targetWidth, int32_t targetHeight, uint8_t quality,
                               std::vector<uint8_t>& stream, const ThreadStarter& startThread = StartThread,
                               const ConversionOptions& options = {});
// The same from a picture source of any format; the output is progressive only when the source
// asks for it (a JPEG of several scans).
ConvertResult EncodeConversion(PictureSource& source, int32_t targetWidth, int32_t targetHeight, uint8_t quality,
                               std::vector<uint8_t>& stream, const ThreadStarter& startThread = StartThread,
                               const ConversionOptions& options = {});
// 3. Writes the stream to destPath as TJPEGImage::WriteJpegFile does; a failure is
//    DestinationUnwritable, and a file kept at destPath (existing Keep) OutputExists. The
//    damage of step 2's result, when given, is kept in the result.
ConvertResult WriteConversion(std::vector<uint8_t> stream, const std::string& destPath,
                              std::optional<JpegDamage> damage = std::nullopt,
                              ExistingOutput existing = ExistingOutput::Replace);

// Where an output goes in a batch, decided once as the run starts (convert/batchplan.h): a name
// in a folder opened once, and what becomes of a file found there.
struct OutputPlace {
    std::shared_ptr<const OpenFolder> folder;
    std::string name;
    ExistingOutput existing = ExistingOutput::Replace;
};

// Step 3 into a place: every step relative to its folder; failures name shownPath.
ConvertResult WriteConversion(std::vector<uint8_t> stream, const OutputPlace& place, const std::string& shownPath,
                              std::optional<JpegDamage> damage = std::nullopt);

// The most memory that step 2 takes for a loaded image, in bytes, the source included as the
// decode holds it (TJPEGImage::SourceMemory: a loaded file's read buffer, never its size): what
// lets several conversions share a memory budget.
uint64_t ConversionMemoryEstimate(const TJPEGImage& image, int32_t targetWidth, int32_t targetHeight,
                                  const ConversionOptions& options = {});
// The same for a picture source of any format (PictureSource::DecodeMemory for its decode).
uint64_t ConversionMemoryEstimate(const PictureSource& source, int32_t targetWidth, int32_t targetHeight,
                                  const ConversionOptions& options = {});
