#include "cli/batchrun.h"

#include <exception>
#include <new>
#include <vector>

#include "jpeg/convertmessages.h"
#include "convert/photobatch.h"

int RunBatch(const BatchOptions& options, ProgressLine& progress) {
    std::vector<PhotoJob> jobs;
    jobs.reserve(options.files.size());
    for (std::size_t k = 0; k < options.files.size(); ++k) {
        jobs.push_back({options.files[k], BatchOutputPath(options, k), options.width, options.height,
                        static_cast<uint8_t>(options.quality)});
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
                failure = job.source + ": out of memory";
            } catch (const std::exception& e) {
                // Decoding failures: the window would end its run here; a script gets the next file.
                failure = job.source + ": " + e.what();
            }
        } else {
            switch (photo.result.status) {
                case ConvertStatus::Written:
                    progress.Written(job.dest);
                    return;
                case ConvertStatus::SourceUnreadable:
                    failure = job.source + kLoadFailedSuffix + " (" + photo.result.detail + ")";
                    break;
                case ConvertStatus::DestinationUnwritable:
                    failure = job.dest + kSaveFailedSuffix + " (" + photo.result.detail + ")";
                    break;
            }
        }
        progress.Failed(failure);
        status = 1;
    };
    // While one long photo converts, the times on the progress line keep moving.
    batch.Run(report, [&] { progress.Refresh(); });
    return status;
}
