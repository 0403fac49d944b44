#include "convert/rowpipeline.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

std::thread StartThread(std::function<void()> body) { return std::thread(std::move(body)); }

// Room for the widest band twice over, so that decoding runs on while a band is worked, and
// for 32 finished rows, but never more rows than an image has: then it fits whole and nothing
// waits.
PipelineRingRows RingRowsFor(int32_t longestWindow, int32_t sourceHeight, int32_t destHeight) {
    return {static_cast<int32_t>(std::min<int64_t>(2 * int64_t{longestWindow} + 16, sourceHeight)),
            std::min<int32_t>(32, destHeight)};
}

RowPipeline::RowPipeline(int32_t destWidth, int32_t destHeight, PipelineEncoder& encoder, ThreadStarter startThread)
    : destWidth_(destWidth), destHeight_(destHeight), encoder_(encoder), startThread_(std::move(startThread)) {}

RowPipeline::~RowPipeline() {
    // Still running here means the decoding failed: the encoder's work is of no use any more.
    if (encoderThread_.joinable()) {
        Abandon();
        encoderThread_.join();
    }
}

void RowPipeline::Begin(int32_t sourceWidth, int32_t sourceHeight) {
    plan_ = std::make_unique<AreaResampler>(sourceWidth, sourceHeight, destWidth_, destHeight_);
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    sourceRowBytes_ = static_cast<std::size_t>(sourceWidth_) * 3u;
    const PipelineRingRows rings = RingRowsFor(plan_->MaxWindowRows(), sourceHeight_, destHeight_);
    sourceSlots_ = rings.source;
    // The row buffers themselves come as rows arrive (TakeRowBuffer). Room for the most there
    // can be, so that the lists never grow under a computing thread's reads.
    sourceRing_.assign(static_cast<std::size_t>(sourceSlots_), -1);
    const std::size_t mostBuffers = static_cast<std::size_t>(sourceSlots_) + 1u;
    rowBuffers_.reserve(mostBuffers);
    rowRefs_.reserve(mostBuffers);
    freeRowBuffers_.reserve(mostBuffers);
    destSlots_ = rings.dest;
    destRing_.assign(static_cast<std::size_t>(destSlots_) * static_cast<std::size_t>(destWidth_) * 3u, 0);
    done_.assign(static_cast<std::size_t>(destHeight_), 0);
    decoderWork_ = MakeWork();
    encoderWork_ = MakeWork();
    if (!startThread_) {
        single_ = true;  // the caller wants no second thread
        return;
    }
    try {
        encoderThread_ = startThread_([this] { RunEncoder(); });
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): the calling thread does the encoder's part too.
        single_ = true;
    }
}

uint8_t* RowPipeline::RowBuffer(int32_t t) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!abandoned_ && !SourceSlotFree(t)) {
        if (ComputeOne(lock, decoderWork_)) {
            if (single_) PassFinishedRows(lock);
        } else if (single_) {
            // Cannot happen: once every computable row is done, the topmost unfinished row's
            // band reaches below t and so lies within the ring (see SourceSlotFree).
            Fail(lock, std::make_exception_ptr(std::logic_error("RowPipeline: the source ring is too small")));
        } else {
            changed_.wait(lock);
        }
    }
    // Row t takes the place of row t - slots, which no unfinished row reads any more. Once
    // abandoned, a computation may still be reading it: the place keeps its buffer.
    if (!abandoned_) {
        int32_t& place = sourceRing_[static_cast<std::size_t>(t % sourceSlots_)];
        if (place >= 0) ReleaseRowBuffer(place);
        place = -1;
    }
    writing_ = TakeRowBuffer();
    return rowBuffers_[static_cast<std::size_t>(writing_)].get();
}

void RowPipeline::RowDone(int32_t t) {
    // Compared without the lock: only this thread changes the ring and the buffers, and the
    // computing threads only read them. The row above is still in the ring (its place is
    // empty only when the run was abandoned while it was decoded).
    const int32_t above = t > 0 ? sourceRing_[static_cast<std::size_t>((t - 1) % sourceSlots_)] : -1;
    const bool repeated =
        above >= 0 && std::memcmp(rowBuffers_[static_cast<std::size_t>(writing_)].get(),
                                  rowBuffers_[static_cast<std::size_t>(above)].get(), sourceRowBytes_) == 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        int32_t& place = sourceRing_[static_cast<std::size_t>(t % sourceSlots_)];
        if (abandoned_) {
            freeRowBuffers_.push_back(writing_);  // nobody reads rows any more
        } else if (repeated) {
            place = above;
            ++rowRefs_[static_cast<std::size_t>(above)];
            freeRowBuffers_.push_back(writing_);
        } else {
            place = writing_;
            rowRefs_[static_cast<std::size_t>(writing_)] = 1;
        }
        writing_ = -1;
        decoded_ = t + 1;
    }
    changed_.notify_all();
}

int32_t RowPipeline::SourceRowsAllocated() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(rowBuffers_.size());
}

std::exception_ptr RowPipeline::Finish() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!plan_ || decoded_ < sourceHeight_) {
            lock.unlock();
            Abandon();
            if (encoderThread_.joinable()) encoderThread_.join();
            throw std::logic_error("RowPipeline::Finish: the decoder stopped before its last row");
        }
        while (!abandoned_ && nextClaim_ < destHeight_) {
            if (ComputeOne(lock, decoderWork_)) {
                if (single_) PassFinishedRows(lock);
            } else {
                changed_.wait(lock);  // (single: every row is claimable now, so never here)
            }
        }
    }
    if (encoderThread_.joinable()) {
        encoderThread_.join();
    } else if (single_) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!abandoned_) {
            lock.unlock();
            try {
                encoder_.Finish();
            } catch (...) {
                lock.lock();
                Fail(lock, std::current_exception());
            }
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return encodeFailure_;
}

RowPipeline::Work RowPipeline::MakeWork() const {
    return Work{plan_->MakeScratch(), std::vector<const uint8_t*>(static_cast<std::size_t>(plan_->MaxWindowRows()))};
}

void RowPipeline::RunEncoder() {
    try {
        for (int32_t r = 0; r < destHeight_; ++r) {
            const uint8_t* row = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                encoded_ = r;  // the encoder has taken every row above this one
                changed_.notify_all();
                while (!abandoned_ && !done_[static_cast<std::size_t>(r)]) {
                    if (!ComputeOne(lock, encoderWork_)) changed_.wait(lock);
                }
                if (abandoned_) return;
                row = DestRow(r);
            }
            encoder_.WriteRow(row);
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            encoded_ = destHeight_;
            if (abandoned_) return;
        }
        encoder_.Finish();
    } catch (...) {
        std::unique_lock<std::mutex> lock(mutex_);
        Fail(lock, std::current_exception());
    }
}

void RowPipeline::Abandon() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
    encoder_.Stop();
}

// The encode has failed: nobody takes rows any more, so the decoder runs on unhindered.
void RowPipeline::Fail(std::unique_lock<std::mutex>&, std::exception_ptr failure) {
    if (!encodeFailure_) encodeFailure_ = std::move(failure);
    abandoned_ = true;
    changed_.notify_all();
}

// Source row t may overwrite row t - slots once no unfinished destination row reads it: the
// topmost unfinished row reads the highest band, and bands only fall from there.
bool RowPipeline::SourceSlotFree(int32_t t) const {
    if (t < sourceSlots_ || doneTop_ >= destHeight_) return true;
    const int32_t topmostNeeded = sourceHeight_ - 1 - plan_->HighestSourceRow(PlanRow(doneTop_));
    return t - sourceSlots_ < topmostNeeded;
}

bool RowPipeline::Claimable() const {
    if (nextClaim_ >= destHeight_) return false;
    const int32_t lowest = plan_->LowestSourceRow(PlanRow(nextClaim_));
    const bool bandIn = decoded_ >= sourceHeight_ - lowest;
    const bool slotFree = nextClaim_ - destSlots_ < encoded_;
    return bandIn && slotFree;
}

// Claims and computes the next destination row if it can be done now; the lock is released
// while computing. False when there was nothing to do.
bool RowPipeline::ComputeOne(std::unique_lock<std::mutex>& lock, Work& work) {
    if (!Claimable()) return false;
    const int32_t r = nextClaim_++;
    const int32_t i = PlanRow(r);
    const int32_t lowest = plan_->LowestSourceRow(i), highest = plan_->HighestSourceRow(i);
    for (int32_t y = lowest; y <= highest; ++y)
        work.rows[static_cast<std::size_t>(y - lowest)] = SourceRow(sourceHeight_ - 1 - y);
    uint8_t* out = DestRow(r);
    lock.unlock();
    plan_->RowRgb(i, work.rows.data(), kRgbLayout, work.scratch, out);
    lock.lock();
    done_[static_cast<std::size_t>(r)] = 1;
    while (doneTop_ < destHeight_ && done_[static_cast<std::size_t>(doneTop_)])
        ++doneTop_;
    changed_.notify_all();
    return true;
}

// On the calling thread alone: the finished rows go to the encoder at once, in order, which
// frees their places in the destination ring.
void RowPipeline::PassFinishedRows(std::unique_lock<std::mutex>& lock) {
    while (!abandoned_ && encoded_ < doneTop_) {
        const uint8_t* row = DestRow(encoded_);
        lock.unlock();
        try {
            encoder_.WriteRow(row);
        } catch (...) {
            lock.lock();
            Fail(lock, std::current_exception());
            return;
        }
        lock.lock();
        ++encoded_;
    }
}

// A free buffer for the next source row, or a new one when none is free (there is room for it:
// see Begin). Under the lock. Throws std::bad_alloc when the memory cannot be had.
int32_t RowPipeline::TakeRowBuffer() {
    if (!freeRowBuffers_.empty()) {
        const int32_t buffer = freeRowBuffers_.back();
        freeRowBuffers_.pop_back();
        return buffer;
    }
    if (rowBuffers_.size() > static_cast<std::size_t>(sourceSlots_))
        throw std::logic_error("RowPipeline: more source row buffers than the ring can hold");
    rowBuffers_.push_back(std::make_unique_for_overwrite<uint8_t[]>(sourceRowBytes_));
    rowRefs_.push_back(0);
    return static_cast<int32_t>(rowBuffers_.size() - 1);
}

// A place of the ring lets go of its buffer, which is free again once no place refers to it.
// Under the lock.
void RowPipeline::ReleaseRowBuffer(int32_t buffer) {
    if (--rowRefs_[static_cast<std::size_t>(buffer)] == 0) freeRowBuffers_.push_back(buffer);
}

const uint8_t* RowPipeline::SourceRow(int32_t t) const {
    return rowBuffers_[static_cast<std::size_t>(sourceRing_[static_cast<std::size_t>(t % sourceSlots_)])].get();
}

uint8_t* RowPipeline::DestRow(int32_t r) {
    return destRing_.data() + static_cast<std::size_t>(r % destSlots_) * static_cast<std::size_t>(destWidth_) * 3u;
}
