#include "cli/batchrun.h"

#include <exception>
#include <new>

#include "convert/convertfile.h"
#include "convert/convertmessages.h"

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err) {
    int status = 0;
    for (std::size_t k = 0; k < options.files.size(); ++k) {
        const std::string& source = options.files[k];
        const std::string dest = BatchOutputPath(options, k);
        try {
            const ConvertResult r =
                ConvertJpegFile(source, dest, options.width, options.height, static_cast<uint8_t>(options.quality));
            switch (r.status) {
                case ConvertStatus::Written:
                    out << dest << '\n' << std::flush;
                    continue;
                case ConvertStatus::SourceUnreadable:
                    err << source << kLoadFailedSuffix << " (" << r.detail << ")\n";
                    break;
                case ConvertStatus::DestinationUnwritable:
                    err << dest << kSaveFailedSuffix << " (" << r.detail << ")\n";
                    break;
            }
        } catch (const std::bad_alloc&) {
            err << source << ": out of memory\n";
        } catch (const std::exception& e) {
            // Decoding failures: the window would end its run here; a script gets the next file.
            err << source << ": " << e.what() << '\n';
        }
        status = 1;
    }
    return status;
}
