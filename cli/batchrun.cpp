#include "cli/batchrun.h"

#include <exception>
#include <new>
#include <vector>

#include "convert/convertmessages.h"
#include "convert/photobatch.h"

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err) {
    std::vector<PhotoJob> jobs;
    jobs.reserve(options.files.size());
    for (std::size_t k = 0; k < options.files.size(); ++k) {
        jobs.push_back({options.files[k], BatchOutputPath(options, k), options.width, options.height,
                        static_cast<uint8_t>(options.quality)});
    }
    int status = 0;
    // Photos are converted several at a time, but written and reported here in list order.
    PhotoBatch batch(jobs, {options.jobs, 0});
    batch.Run([&](const PhotoOutcome& photo) {
        const PhotoJob& job = jobs[photo.index];
        if (photo.failure) {
            try {
                std::rethrow_exception(photo.failure);
            } catch (const std::bad_alloc&) {
                err << job.source << ": out of memory\n";
            } catch (const std::exception& e) {
                // Decoding failures: the window would end its run here; a script gets the next file.
                err << job.source << ": " << e.what() << '\n';
            }
            status = 1;
            return;
        }
        switch (photo.result.status) {
            case ConvertStatus::Written:
                out << job.dest << '\n' << std::flush;
                return;
            case ConvertStatus::SourceUnreadable:
                err << job.source << kLoadFailedSuffix << " (" << photo.result.detail << ")\n";
                break;
            case ConvertStatus::DestinationUnwritable:
                err << job.dest << kSaveFailedSuffix << " (" << photo.result.detail << ")\n";
                break;
        }
        status = 1;
    });
    return status;
}
