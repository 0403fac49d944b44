#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/convertfile.h"

struct PhotoSize {
    int32_t width = 0;
    int32_t height = 0;
};

// One photo of a batch: what ConvertJpegFile would be called with.
struct PhotoJob {
    std::string source;
    std::string dest;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t quality = 0;
    ConversionOptions options = {};
    // The output size from the photo's upright size (kavrino-batch --fit, batch/fitsize.h), which
    // the work asks once the source's header is read, so that the memory need counts the real
    // output; width x height is then only the box it fits. Empty: exactly width x height.
    // Called on worker threads.
    std::function<PhotoSize(PhotoSize upright)> sizeFor = {};
    // Why no file may have the output's name (kavrino-batch --name), or empty. The photo then
    // fails before it is read, as a save of dest with this text (BatchPlan).
    std::string outputRefusal = {};
    // Keep (kavrino-batch --no-clobber): an output name that is taken when the run starts, or
    // when the photo is written, is left as it is, and the photo ends as OutputExists.
    ExistingOutput existing = ExistingOutput::Replace;
    // The folder that dest's last name is written into, opened once by the caller (kavrino-batch's
    // --out); dest's own folder part then only names it. Empty: the run opens dest's folder as
    // it starts (BatchPlan), once for all the photos that name it alike.
    std::shared_ptr<const OpenFolder> outFolder = {};
};

// What became of one photo once its output was written (or not).
struct PhotoOutcome {
    std::size_t index = 0;
    // Written, SourceUnreadable, DestinationUnwritable (a failed encode or write), or
    // OutputExists, as WriteConversion returns them.
    ConvertResult result{ConvertStatus::Written, {}};
    // Any other failure (decoding, memory), which ConvertJpegFile would have thrown; the photo
    // wrote nothing and result means nothing then.
    std::exception_ptr failure;
};

// The work that PhotoBatch schedules for each photo, and nothing of the scheduling: read the
// source, convert it into memory, write the result. PicturePhotoWork is the real one; tests pass
// their own to drive the scheduler without decoding anything.
class PhotoWork {
public:
    // A photo whose source has been read: what its conversion needs, and the conversion.
    class Loaded {
    public:
        virtual ~Loaded() = default;
        // The most memory the conversion takes, the loaded source included, in bytes.
        virtual uint64_t MemoryNeed() const = 0;
        // Decodes, resamples and encodes into stream, as EncodeConversion does; a second
        // thread helps only when secondThread is true. Decoding failures throw.
        virtual ConvertResult Convert(std::vector<uint8_t>& stream, bool secondThread) = 0;
    };

    virtual ~PhotoWork() = default;

    // On a worker thread: reads job's source. Sets loaded when the result is Written; a
    // source that cannot be read is SourceUnreadable. Other failures throw.
    virtual ConvertResult Load(const PhotoJob& job, std::unique_ptr<Loaded>& loaded) = 0;
    // On the thread that runs the batch, in list order: writes a converted photo's stream to the
    // place the batch's plan gave it (job.dest names it in messages); a failure is
    // DestinationUnwritable, a kept file OutputExists.
    virtual ConvertResult Write(std::vector<uint8_t> stream, const PhotoJob& job, const OutputPlace& place) = 0;
};
