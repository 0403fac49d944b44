#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/convertfile.h"

// One photo of a batch: what ConvertJpegFile would be called with.
struct PhotoJob {
    std::string source;
    std::string dest;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t quality = 0;
    ConversionOptions options = {};
};

// What became of one photo once its output was written (or not).
struct PhotoOutcome {
    std::size_t index = 0;
    // Written, SourceUnreadable, or DestinationUnwritable (a failed encode or write), as
    // ConvertJpegFile returns them.
    ConvertResult result{ConvertStatus::Written, {}};
    // Any other failure (decoding, memory), which ConvertJpegFile would have thrown; the photo
    // wrote nothing and result means nothing then.
    std::exception_ptr failure;
};

// Converts a list of photos several at a time, while everything outside the process sees them
// converted one after another in list order: each output file is written, and each outcome
// reported, on the thread that calls Run, strictly in list order. Worker threads only read
// sources and decode, resample and encode into memory.
//
// A photo whose source is the same file as an earlier photo's output starts reading only once
// that output is written (or reported as not written), as it would one after another. Photos
// in flight (taken by a worker and not yet written) are limited by count (eight times the photos
// converted at once, kInFlightPerWorker) and by a memory budget estimated from their headers
// (ConversionMemoryEstimate); one that alone exceeds the budget runs alone.
class PhotoBatch {
public:
    struct Limits {
        int workers = 0;            // photos converted at once; 0: AvailableProcessors()
        uint64_t memoryBudget = 0;  // bytes; 0: DefaultMemoryBudget()
    };

    enum class Stage { Queued, WaitingForEarlierOutput, Converting, Converted, Finished };

    // Sizes below 1 throw std::invalid_argument, before anything happens.
    PhotoBatch(std::vector<PhotoJob> jobs, Limits limits);
    ~PhotoBatch();
    PhotoBatch(const PhotoBatch&) = delete;
    PhotoBatch& operator=(const PhotoBatch&) = delete;

    // Converts every photo; for each, in list order on this thread, writes its output (when
    // it was converted) and then calls report. When report throws, no later output is
    // written, the work in flight is dropped and the exception leaves Run. idle, when given,
    // runs on this thread every few hundredths of a second while Run waits for a photo.
    // Run is called once.
    void Run(const std::function<void(const PhotoOutcome&)>& report, const std::function<void()>& idle = {});

    // Where a photo is now; for tests that watch the order of events.
    Stage StageOf(std::size_t index) const;
    // The most photos that held their memory share at once, so far.
    int PeakInFlight() const;

    // The processors this process may run on (its CPU affinity), at least 1.
    static int AvailableProcessors();
    // A quarter of the machine's memory (or of the process's address-space or data limit when
    // lower), at most 512 MiB and at least 64 MiB.
    static uint64_t DefaultMemoryBudget();
    // For each photo, the index of the last earlier photo whose output it must wait for, or
    // -1. A source waits for an earlier output that is the same file: the same canonical
    // folder and name, or the same device and inode when both exist. A source that does not
    // exist when the run starts waits for every earlier photo, since only their writes could
    // make it appear (a link to a future output, a name that differs only in letter case).
    static std::vector<std::ptrdiff_t> PlanReads(const std::vector<PhotoJob>& jobs);

private:
    struct Slot {
        Stage stage = Stage::Queued;
        ConvertResult result{ConvertStatus::Written, {}};
        std::vector<uint8_t> stream;
        std::exception_ptr failure;
        uint64_t charge = 0;  // bytes of the budget held until the photo is written
    };

    void Work();
    void ConvertOne(std::size_t k, std::unique_lock<std::mutex>& lock);
    void Finish(std::size_t k, const std::function<void(const PhotoOutcome&)>& report);
    void StopWorkers();

    const std::vector<PhotoJob> jobs_;
    std::vector<std::ptrdiff_t> waitsFor_;
    const int processors_;  // AvailableProcessors() when the batch was made
    int workers_;
    uint64_t budget_;
    std::vector<std::thread> threads_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::size_t nextTake_ = 0;    // the next photo a worker takes
    bool awaitingGrant_ = false;  // a taken photo waits for its memory share: no other is taken
    std::size_t written_ = 0;     // photos whose output is written or reported, from the first
    int inFlight_ = 0;            // taken and not yet written
    int converting_ = 0;          // taken and not yet converted
    int holding_ = 0;             // holding a memory share
    int peakHolding_ = 0;
    uint64_t charged_ = 0;
    bool stop_ = false;
};
