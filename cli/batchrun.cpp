#include "cli/batchrun.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <exception>
#include <functional>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "batch/fitsize.h"
#include "cli/terminalname.h"
#include "convert/photobatch.h"
#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"

namespace {

// Every report line has one shape: the path and what happened to it, the short reason in
// brackets, then, when there is more to say, libjpeg's words and what the file is. The path is
// shown as a name; the progress line escapes whatever the rest still holds (a path in a reason).
std::string ReportLine(const std::string& path, const char* what, const std::string& reason,
                       const std::string& explanation) {
    std::string line = TerminalName::Quoted(path) + what + " (" + reason + ")";
    if (!explanation.empty()) line += " " + explanation;
    return line;
}

}  // namespace

int RunBatch(const BatchOptions& options, ProgressLine& progress) {
    const ConversionOptions conversion{options.autoOrient, options.keepIcc, options.strict, options.maxBytes};
    std::vector<PhotoJob> jobs;
    jobs.reserve(options.files.size());
    // --fit: the size is decided per photo once its header is read, in its upright proportions.
    std::function<PhotoSize(PhotoSize)> fit;
    if (options.fit) {
        fit = [box = PhotoSize{options.width, options.height}, noEnlarge = options.noEnlarge](PhotoSize upright) {
            const FitSize size = FitInto(upright.width, upright.height, box.width, box.height, noEnlarge);
            return PhotoSize{size.width, size.height};
        };
    }
    for (std::size_t k = 0; k < options.files.size(); ++k) {
        BatchOutput output = BatchOutputPath(options, k);
        jobs.push_back({options.files[k], std::move(output.path), options.width, options.height,
                        static_cast<uint8_t>(options.quality), conversion, fit, std::move(output.refusal),
                        options.noClobber ? ExistingOutput::Keep : ExistingOutput::Replace});
    }
    int status = 0;
    // Photos are converted several at a time, but written and reported here in list order.
    PhotoBatch batch(jobs, {options.jobs, 0});
    const auto report = [&](const PhotoOutcome& photo) {
        const PhotoJob& job = jobs[photo.index];
        std::string failure;
        if (photo.failure) {
            try {
                std::rethrow_exception(photo.failure);
            } catch (const std::bad_alloc&) {
                failure = ReportLine(job.source, kConvertFailedSuffix, kOutOfMemoryText, {});
            } catch (const JpegFailure& e) {
                // Decoding failures: the window would end its run here; a script gets the next file.
                // Reading the source includes decoding it, so they read as load failures, except
                // where libjpeg's own memory ran out.
                // (A coefficient buffer above libjpeg's memory limit fails for want of backing store.)
                if (e.MessageCode() == JERR_OUT_OF_MEMORY || e.MessageCode() == JERR_NO_BACKING_STORE)
                    failure = ReportLine(job.source, kConvertFailedSuffix, kOutOfMemoryText, e.Explanation());
                else
                    failure = ReportLine(job.source, kLoadFailedSuffix, e.what(), e.Explanation());
            } catch (const std::exception& e) {
                failure = ReportLine(job.source, kConvertFailedSuffix, e.what(), {});
            }
        } else {
            const ConvertResult& result = photo.result;
            switch (result.status) {
                case ConvertStatus::Written: {
                    std::string warning;
                    if (result.damage)
                        warning = ReportLine(job.source, kDamagedSuffix, result.damage->WarningText(),
                                             result.damage->Explanation() + kDamagedWrittenNote);
                    // --max-bytes: a quality lowered to fit is said beside the path, on standard error.
                    std::string note;
                    if (result.quality != 0 && result.quality < job.quality)
                        note = TerminalName::Quoted(job.dest) + " written at quality " +
                               std::to_string(result.quality) + " (" + std::to_string(result.bytes) +
                               " bytes; --max-bytes " + std::to_string(options.maxBytes) + ")";
                    progress.Written(job.dest, warning, note);
                    return;
                }
                case ConvertStatus::SourceUnreadable:
                    failure = ReportLine(job.source, kLoadFailedSuffix, result.detail, result.explanation);
                    break;
                case ConvertStatus::DestinationUnwritable:
                    failure = ReportLine(job.dest, kSaveFailedSuffix, result.detail, result.explanation);
                    break;
                case ConvertStatus::OverSizeLimit:
                    failure = TerminalName::Quoted(job.source) + " does not fit in --max-bytes " +
                              std::to_string(options.maxBytes) + ": its output is " + std::to_string(result.bytes) +
                              " bytes even at quality 1; nothing was written";
                    break;
                case ConvertStatus::OutputExists:
                    progress.Skipped(TerminalName::Quoted(job.source) + " skipped: " + TerminalName::Quoted(job.dest) +
                                     " exists (--no-clobber)");
                    return;
            }
        }
        progress.Failed(failure);
        status = 1;
    };
    // While one long photo converts, the times on the progress line keep moving.
    batch.Run(report, [&] { progress.Refresh(); });
    return status;
}
