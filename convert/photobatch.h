#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "convert/batchplan.h"
#include "convert/photoadmission.h"
#include "convert/photowork.h"

// Converts a list of photos several at a time, while everything outside the process sees them
// converted one after another in list order: each output file is written, and each outcome
// reported, on the thread that calls Run, strictly in list order. Worker threads only read
// sources and convert into memory.
//
// Three parts, each on its own: BatchPlan fails, before anything is read, the photos whose
// output would replace another photo's source and those whose source is missing, so that no
// photo reads another's output; PhotoAdmission hands out the photos in list order within the
// in-flight limit (kInFlightPerWorker times the workers) and the memory budget
// (ConversionMemoryEstimate's figures, through PhotoWork::Loaded::MemoryNeed); and PhotoWork
// does one photo's reading, converting and writing. The batch only joins them under one lock.
class PhotoBatch {
public:
    struct Limits {
        int workers = 0;            // photos converted at once; 0: AvailableProcessors()
        uint64_t memoryBudget = 0;  // bytes; 0: DefaultMemoryBudget()
    };

    // Sizes below 1 throw std::invalid_argument, before anything happens. The photos are
    // converted by PicturePhotoWork, or by `work`, which must outlive the batch.
    PhotoBatch(std::vector<PhotoJob> jobs, Limits limits);
    PhotoBatch(std::vector<PhotoJob> jobs, Limits limits, PhotoWork& work);
    ~PhotoBatch();
    PhotoBatch(const PhotoBatch&) = delete;
    PhotoBatch& operator=(const PhotoBatch&) = delete;

    // Converts every photo; for each, in list order on this thread, writes its output (when
    // it was converted) and then calls report. When report throws, no later output is
    // written, the work in flight is dropped and the exception leaves Run. idle, when given,
    // runs on this thread every few hundredths of a second while Run waits for a photo.
    // Run is called once.
    void Run(const std::function<void(const PhotoOutcome&)>& report, const std::function<void()>& idle = {});

    // The processors this process may run on (its CPU affinity), at least 1.
    static int AvailableProcessors();
    // A quarter of the machine's memory (or of the process's address-space or data limit when
    // lower), at most 512 MiB and at least 64 MiB.
    static uint64_t DefaultMemoryBudget();

private:
    PhotoBatch(std::vector<PhotoJob> jobs, Limits limits, std::unique_ptr<PhotoWork> ownWork, PhotoWork* work);

    struct Slot {
        bool converted = false;
        ConvertResult result{ConvertStatus::Written, {}};
        std::vector<uint8_t> stream;
        std::exception_ptr failure;
    };

    void Work();
    void ConvertOne(std::size_t k, std::unique_lock<std::mutex>& lock);
    void Finish(std::size_t k, const std::function<void(const PhotoOutcome&)>& report);
    void StopWorkers();

    const std::vector<PhotoJob> jobs_;
    std::unique_ptr<PhotoWork> ownWork_;
    PhotoWork& work_;
    const int processors_;  // AvailableProcessors() when the batch was made
    int workers_;
    std::vector<std::thread> threads_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    PhotoAdmission admission_;
    std::optional<BatchPlan> plan_;  // made when Run starts
    std::vector<Slot> slots_;
    int converting_ = 0;  // photos a worker reads or converts now
    bool stop_ = false;
};
