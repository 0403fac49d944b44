#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "jpeg/jpegimage.h"
#include "resample/arearesample.h"

// Where a pipeline's destination rows go, top row first: the encoder of one conversion.
class PipelineEncoder {
public:
    virtual ~PipelineEncoder() = default;
    // One destination row, destination width × 3 bytes (red, green, blue); the bytes are the
    // pipeline's again when the call returns. May throw: the encode has then failed.
    virtual void WriteRow(const uint8_t* rgb) = 0;
    // After the last row. May throw.
    virtual void Finish() = 0;
    // Called from another thread when the result is no longer wanted (the decoding failed): a
    // WriteRow or Finish under way should end soon, by throwing.
    virtual void Stop() = 0;
};

// Starts body on a new thread; throws std::system_error when the system gives none. An empty
// ThreadStarter asks for no second thread at all.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
std::thread StartThread(std::function<void()> body);

// The rows that each of a pipeline's two rings holds for sourceHeight → destHeight, whose
// widest band of source rows (LongestWindow) is longestWindow. RowPipeline::Begin allocates
// them and ConversionMemoryEstimate (convertfile.cpp) counts them.
struct PipelineRingRows {
    int32_t source, dest;
};
PipelineRingRows RingRowsFor(int32_t longestWindow, int32_t sourceHeight, int32_t destHeight);

// One conversion's rows in flight. The decoder (the calling thread) writes source rows, top
// row first, through the JpegRowSink side into a ring that holds only the band that the
// unfinished destination rows still need. The ring's places refer to row buffers taken from a
// pool as rows arrive, and a row equal to the one above it shares that row's buffer: a file
// whose data ends early decodes to one grey row repeated, so its band costs a few buffers
// however tall its header says it is. A destination row is computed as soon as its band is
// in, by whichever thread is free: the encoder thread when it waits for its next row, the
// decoder thread when the ring is full or the decoding is over. Finished rows wait in a second
// ring until the encoder thread has passed them on, top row first. Every row is computed
// exactly as AreaResample computes it, so the result does not depend on which thread did it.
//
// When no second thread can be had, or the caller wants none (an empty ThreadStarter: other
// conversions keep the processors busy), everything runs on the calling thread: the decoder
// computes each destination row as soon as it is needed and passes it to the encoder at once,
// which gives the same rows in the same order, so the same bytes.
//
// A failed encode stops taking rows, and the decoding runs on unhindered, so that a later
// decoding failure still shows (it is the one the caller reports, as when the steps ran one
// after the other). A failed decode (the decoder throws, and the pipeline is destroyed without
// Finish) stops the encoder at once: it is given no more rows and never finishes.
//
// The resampler counts rows from the bottom; the rings count from the top ("t" for source
// rows, "r" for destination rows): source row y is t = sourceHeight - 1 - y, destination row i
// is r = destHeight - 1 - i.
class RowPipeline final : public JpegRowSink {
public:
    RowPipeline(int32_t destWidth, int32_t destHeight, PipelineEncoder& encoder,
                ThreadStarter startThread = StartThread);
    ~RowPipeline() override;

    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Decoder side (the calling thread).
    void Begin(int32_t sourceWidth, int32_t sourceHeight) override;
    uint8_t* RowBuffer(int32_t t) override;
    void RowDone(int32_t t) override;

    // After a complete decode: computes the rows left, lets the encoder finish and returns
    // its failure, or null when the encode succeeded.
    std::exception_ptr Finish();

    // Rows each ring holds (known after Begin).
    int32_t SourceRingRows() const { return sourceSlots_; }
    int32_t DestRingRows() const { return destSlots_; }
    // Source row buffers allocated so far: the most distinct rows held at once, counting the
    // row being decoded; never more than SourceRingRows() + 1.
    int32_t SourceRowsAllocated();
    // True when no second thread could be started and everything runs on the calling thread.
    bool OnCallingThreadOnly() const { return single_; }

private:
    struct Work {
        AreaResampler::Scratch scratch;
        std::vector<const uint8_t*> rows;
    };

    Work MakeWork() const;
    void RunEncoder();
    void Abandon();
    void Fail(std::unique_lock<std::mutex>& lock, std::exception_ptr failure);
    int32_t PlanRow(int32_t r) const { return destHeight_ - 1 - r; }
    bool SourceSlotFree(int32_t t) const;
    bool Claimable() const;
    bool ComputeOne(std::unique_lock<std::mutex>& lock, Work& work);
    void PassFinishedRows(std::unique_lock<std::mutex>& lock);
    int32_t TakeRowBuffer();
    void ReleaseRowBuffer(int32_t buffer);
    const uint8_t* SourceRow(int32_t t) const;
    uint8_t* DestRow(int32_t r);

    const int32_t destWidth_, destHeight_;
    PipelineEncoder& encoder_;
    const ThreadStarter startThread_;
    int32_t sourceWidth_ = 0, sourceHeight_ = 0;
    std::size_t sourceRowBytes_ = 0;
    std::unique_ptr<AreaResampler> plan_;
    int32_t sourceSlots_ = 0, destSlots_ = 0;
    // The source ring: each place holds the index of a buffer in rowBuffers_ (-1: none), which
    // adjacent equal rows share; rowRefs_ counts the places that refer to each buffer, and one
    // that none refers to waits in freeRowBuffers_ for the next row. Only the decoder thread
    // changes them, under the lock, since the computing threads read the ring.
    std::vector<int32_t> sourceRing_;
    std::vector<std::unique_ptr<uint8_t[]>> rowBuffers_;
    std::vector<int32_t> rowRefs_, freeRowBuffers_;
    int32_t writing_ = -1;  // the buffer handed to the decoder for the row under way
    std::vector<uint8_t> destRing_;
    Work decoderWork_, encoderWork_;
    bool single_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    int32_t decoded_ = 0;    // source rows in, from the top
    int32_t nextClaim_ = 0;  // next destination row to compute, from the top
    int32_t doneTop_ = 0;    // destination rows finished without a gap, from the top
    int32_t encoded_ = 0;    // destination rows the encoder has taken, from the top
    std::vector<uint8_t> done_;
    bool abandoned_ = false;  // nobody takes rows any more
    std::exception_ptr encodeFailure_;
    std::thread encoderThread_;
};
