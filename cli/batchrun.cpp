#include "cli/batchrun.h"

#include <exception>
#include <new>

#include "convert/convertfile.h"
#include "convert/convertmessages.h"

int RunBatch(const BatchOptions& options, ProgressLine& progress) {
    int status = 0;
    for (std::size_t k = 0; k < options.files.size(); ++k) {
        const std::string& source = options.files[k];
        const std::string dest = BatchOutputPath(options, k);
        std::string failure;
        try {
            const ConvertResult r =
                ConvertJpegFile(source, dest, options.width, options.height, static_cast<uint8_t>(options.quality));
            switch (r.status) {
                case ConvertStatus::Written:
                    progress.Written(dest);
                    continue;
                case ConvertStatus::SourceUnreadable:
                    failure = source + kLoadFailedSuffix + " (" + r.detail + ")";
                    break;
                case ConvertStatus::DestinationUnwritable:
                    failure = dest + kSaveFailedSuffix + " (" + r.detail + ")";
                    break;
            }
        } catch (const std::bad_alloc&) {
            failure = source + ": out of memory";
        } catch (const std::exception& e) {
            // Decoding failures: the window would end its run here; a script gets the next file.
            failure = source + ": " + e.what();
        }
        progress.Failed(failure);
        status = 1;
    }
    return status;
}
