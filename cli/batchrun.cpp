#include "cli/batchrun.h"

#include <cerrno>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <exception>
#include <functional>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "batch/fitsize.h"
#include "cli/localized.h"
#include "cli/reportwords.h"
#include "convert/photobatch.h"
#include "jpeg/jpegfailure.h"

int RunBatch(const BatchOptions& options, const std::shared_ptr<const OpenFolder>& outFolder, ProgressLine& progress) {
    const ConversionOptions conversion{options.autoOrient, options.keepIcc, options.strict, options.maxBytes, true};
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
                        options.noClobber ? ExistingOutput::Keep : ExistingOutput::Replace, outFolder});
    }
    int status = 0;
    // Photos are converted several at a time, but written and reported here in list order.
    PhotoBatch batch(jobs, {options.jobs, 0});
    const auto report = [&](const PhotoOutcome& photo) {
        using reportwords::Head;
        using reportwords::Line;
        const PhotoJob& job = jobs[photo.index];
        std::string failure;
        if (photo.failure) {
            try {
                std::rethrow_exception(photo.failure);
            } catch (const std::bad_alloc&) {
                failure = Line(Head::CannotConvert, job.source,
                               reportwords::FailureReason({.cause = FailureFacts::Cause::OutOfMemory}, {}));
            } catch (const JpegFailure& e) {
                // Decoding failures: the window would end its run here; a script gets the next file.
                // Reading the source includes decoding it, so they read as load failures, except
                // where libjpeg's own memory ran out.
                // (A coefficient buffer above libjpeg's memory limit fails for want of backing store.)
                if (e.MessageCode() == JERR_OUT_OF_MEMORY || e.MessageCode() == JERR_NO_BACKING_STORE)
                    failure = Line(
                        Head::CannotConvert, job.source,
                        localized::Format(_("out of memory; %s"), {reportwords::FailureReason(e.Facts(), e.what())}));
                else
                    failure = Line(Head::CannotRead, job.source, reportwords::FailureReason(e.Facts(), e.what()));
            } catch (const std::exception& e) {
                failure = Line(Head::CannotConvert, job.source, e.what());
            }
        } else {
            const ConvertResult& result = photo.result;
            switch (result.status) {
                case ConvertStatus::Written: {
                    std::string warning;
                    if (result.damage)
                        warning = Line(Head::Damaged, job.source, reportwords::DamageReason(*result.damage, true));
                    // --max-bytes: a quality lowered to fit is said beside the path, on standard error.
                    std::string note;
                    if (result.quality != 0 && result.quality < job.quality)
                        note = reportwords::QualityNote(job.dest, result.quality, result.bytes, options.maxBytes);
                    if (result.firstOfSeveral) {
                        const std::string first = reportwords::FirstPictureNote(job.source);
                        note = note.empty() ? first : note + "\n" + first;
                    }
                    progress.Written(job.dest, warning, note);
                    if (progress.OutError() == EPIPE) throw StandardOutputClosed();
                    return;
                }
                case ConvertStatus::SourceUnreadable:
                    failure = result.damage
                                  ? Line(Head::Damaged, job.source, reportwords::DamageReason(*result.damage, false))
                                  : Line(Head::CannotRead, job.source,
                                         reportwords::FailureReason(result.facts, result.detail));
                    break;
                case ConvertStatus::DestinationUnwritable:
                    // An output name that no file may have is the photo's own failure, worded here.
                    failure = !job.outputRefusal.empty()
                                  ? job.outputRefusal
                                  : Line(Head::CannotWrite, job.dest,
                                         reportwords::FailureReason(result.facts, result.detail));
                    break;
                case ConvertStatus::OverSizeLimit:
                    failure = reportwords::OverLimitLine(job.source, result.bytes, options.maxBytes);
                    break;
                case ConvertStatus::OutputExists:
                    progress.Skipped(reportwords::SkippedLine(job.source, job.dest));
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
