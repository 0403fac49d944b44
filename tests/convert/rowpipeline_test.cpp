// RowPipeline on its own, driven by a fake decoder and a fake encoder: the rows it hands on
// equal AreaResample's, on two threads and on one, with rings that fill and wrap, and with
// repeated rows that share a buffer; and what each failure does to the other side.
#include "convert/rowpipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "resample/arearesample.h"
#include "resample/pixelbuffer.h"
#include "tests/support/processes.h"

namespace {

struct DecodeError : std::runtime_error {
    DecodeError() : std::runtime_error("decode failed") {}
};
struct EncodeError : std::runtime_error {
    EncodeError() : std::runtime_error("encode failed") {}
};

// Which picture row each decoded row t shows, so that rows repeat as a decoder gives them:
// a negative one is grey, as everything after the end of a damaged file's data.
using RowContent = int32_t (*)(int32_t t);
int32_t EveryRowDistinct(int32_t t) { return t; }
int32_t DataEndsAfterSixRows(int32_t t) { return t < 6 ? t : -1; }
int32_t RunsOfThree(int32_t t) { return t / 3; }
int32_t RunsOfFifty(int32_t t) { return t / 50; }

uint8_t Sample(int x, int k, int c) {
    return k < 0 ? 128 : static_cast<uint8_t>((x * 7 + k * 13 + c * 71 + (x * k) % 29) & 0xFF);
}

// The decoder: rows top first, as DecodeJpegRows hands them on; throws DecodeError after
// handing on row failAfter (-1: never). Counts the rows handed on.
struct FakeDecoder {
    int32_t width, height;
    int32_t failAfter = -1;
    int32_t handedOn = 0;
    std::function<void()> beforeFailing = [] {};
    RowContent content = EveryRowDistinct;

    void Run(JpegRowSink& sink) {
        sink.Begin(width, height);
        for (int32_t t = 0; t < height; ++t) {
            uint8_t* row = sink.RowBuffer(t);
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = Sample(x, content(t), c);
            sink.RowDone(t);
            ++handedOn;
            if (t == failAfter) {
                beforeFailing();
                throw DecodeError();
            }
        }
    }
};

// The rows AreaResample makes of the fake decoder's image, top first, 3 bytes a pixel.
std::vector<std::vector<uint8_t>> ExpectedRows(int32_t sw, int32_t sh, int32_t dw, int32_t dh,
                                               RowContent content = EveryRowDistinct) {
    PixelBuffer source(sw, sh);
    for (int32_t t = 0; t < sh; ++t)
        for (int32_t x = 0; x < sw; ++x) {
            const int32_t k = content(t);
            source.At(x, sh - 1 - t) =
                (uint32_t{Sample(x, k, 0)} << 16) | (uint32_t{Sample(x, k, 1)} << 8) | Sample(x, k, 2);
        }
    PixelBuffer dest(dw, dh);
    AreaResample(source, dest);
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t r = 0; r < dh; ++r) {
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < dw; ++x) {
            const uint32_t p = dest.At(x, dh - 1 - r);
            row.insert(row.end(),
                       {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The encoder: keeps copies of the rows; throws EncodeError at row failAt (-1: never). With
// finishWaitsForStop, Finish waits (up to a minute) for Stop and records whether it came.
class FakeEncoder : public PipelineEncoder {
public:
    explicit FakeEncoder(int32_t width, int32_t failAt = -1) : width_(width), failAt_(failAt) {}

    void WriteRow(const uint8_t* rgb) override {
        if (static_cast<int32_t>(rows.size()) == failAt_) throw EncodeError();
        rows.emplace_back(rgb, rgb + 3 * width_);
    }
    void Finish() override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++finishes;
        stopped_.notify_all();
        if (!finishWaitsForStop) return;
        stoppedInFinish = stopped_.wait_for(lock, std::chrono::minutes(1), [this] { return stop_; });
        if (stoppedInFinish) throw EncodeError();
    }
    void Stop() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
    }

    // Waits (up to a minute) until Finish has begun.
    void WaitUntilFinishing() {
        std::unique_lock<std::mutex> lock(mutex_);
        stopped_.wait_for(lock, std::chrono::minutes(1), [this] { return finishes > 0; });
    }

    std::vector<std::vector<uint8_t>> rows;
    int finishes = 0;
    bool finishWaitsForStop = false;
    bool stoppedInFinish = false;

private:
    const int32_t width_, failAt_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

// Every way of running: two threads, and the calling thread alone, either because no thread
// is to be had or because the caller asks for none (an empty starter).
enum class Threads { Two, NoneToBeHad, NoneWanted };

class RowPipelineTest : public ::testing::TestWithParam<Threads> {
protected:
    bool OneThread() const { return GetParam() != Threads::Two; }
    ThreadStarter Starter() const {
        switch (GetParam()) {
            case Threads::Two:
                return StartThread;
            case Threads::NoneToBeHad:
                return NoThreadToBeHad;
            case Threads::NoneWanted:
                break;
        }
        return ThreadStarter();
    }
};

struct SizeCase {
    const char* name;
    int32_t sw, sh, dw, dh;
    RowContent content = EveryRowDistinct;
};

// What the source ring held: its places, and the row buffers it allocated for them.
struct SourceRingUse {
    int32_t rows, buffers;
};

// Runs the fake decoder's image through a pipeline: the rows handed on must be AreaResample's,
// handed on once and finished once, on the threads asked for, through rings of the sizes that
// RingRowsFor gives (the sizes the memory estimate counts), with no more row buffers than the
// source ring has places.
SourceRingUse ExpectAreaResampledRows(const SizeCase& c, const ThreadStarter& starter, bool oneThread) {
    SCOPED_TRACE(c.name);
    FakeEncoder encoder(c.dw);
    FakeDecoder decoder{c.sw, c.sh};
    decoder.content = c.content;
    RowPipeline pipeline(c.dw, c.dh, encoder, starter);
    decoder.Run(pipeline);
    EXPECT_EQ(pipeline.Finish(), nullptr);
    EXPECT_EQ(pipeline.OnCallingThreadOnly(), oneThread);
    EXPECT_EQ(encoder.finishes, 1);
    EXPECT_EQ(encoder.rows, ExpectedRows(c.sw, c.sh, c.dw, c.dh, c.content));
    const PipelineRingRows rings = RingRowsFor(LongestWindow(c.sh, c.dh), c.sh, c.dh);
    EXPECT_EQ(pipeline.SourceRingRows(), rings.source);
    EXPECT_EQ(pipeline.DestRingRows(), rings.dest);
    EXPECT_GE(pipeline.SourceRowsAllocated(), 1);
    EXPECT_LE(pipeline.SourceRowsAllocated(), pipeline.SourceRingRows());
    return {pipeline.SourceRingRows(), pipeline.SourceRowsAllocated()};
}

TEST_P(RowPipelineTest, HandsOnAreaResamplesRowsInOrder) {
    const SizeCase cases[] = {
        {"same size", 17, 40, 17, 40},
        {"tall source, strong reduction", 9, 900, 5, 7},
        {"enlargement, the destination ring wraps", 6, 50, 31, 333},
        {"single row", 40, 1, 7, 3},
        {"single column", 1, 260, 3, 37},
        {"one destination row from the whole source", 30, 100, 10, 1},
    };
    for (const SizeCase& c : cases)
        ExpectAreaResampledRows(c, Starter(), OneThread());
    // Source rows wrap round a ring much shorter than the image; the ring fills and the
    // decoder waits (or, alone, computes) until rows are taken.
    const SizeCase fills{"tall source, gentle reduction, the ring fills", 23, 700, 11, 430};
    EXPECT_LT(ExpectAreaResampledRows(fills, Starter(), OneThread()).rows, fills.sh);
}

// A row equal to the one above shares its buffer, so a band of repeated rows costs a buffer
// per distinct row (and one for the row being decoded), however many places it fills; the
// rows handed on stay AreaResample's, also when runs of equal rows wrap round the ring.
TEST_P(RowPipelineTest, RepeatedRowsShareOneBuffer) {
    struct Case {
        SizeCase size;
        int32_t distinctRows;  // the most distinct rows in the ring at once; 0: runs of three
    };
    const Case cases[] = {
        {{"data ends early, one destination row", 40, 3000, 1, 1, DataEndsAfterSixRows}, 7},
        {{"data ends early, strong reduction", 40, 3000, 7, 3, DataEndsAfterSixRows}, 7},
        {{"data ends early, enlargement", 5, 400, 9, 900, DataEndsAfterSixRows}, 7},
        {{"runs of fifty, one destination row", 12, 1000, 3, 1, RunsOfFifty}, 20},
        {{"runs of three, the ring fills and wraps", 23, 700, 11, 430, RunsOfThree}, 0},
    };
    for (const Case& c : cases) {
        const SourceRingUse use = ExpectAreaResampledRows(c.size, Starter(), OneThread());
        if (c.distinctRows > 0) {
            EXPECT_LT(c.distinctRows + 1, use.rows) << c.size.name;
            EXPECT_LE(use.buffers, c.distinctRows + 1) << c.size.name;
        } else {
            // A buffer for each run the ring's places overlap (at most a third of them, and
            // one more where the ring's ends cut runs), and one for the row being decoded.
            EXPECT_LE(use.buffers, use.rows / 3 + 2) << c.size.name;
        }
    }
}

// The rings never hold more rows than the images have: one destination row made from all 100
// source rows used to take a ring of 216 source rows, twice the source.
TEST_P(RowPipelineTest, RingsAreCappedAtTheImages) {
    const SizeCase cases[] = {
        {"whole source in one band", 30, 100, 10, 1},
        {"short source", 8, 5, 8, 3},
        {"short destination", 50, 40, 60, 2},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpectAreaResampledRows(c, Starter(), OneThread()).rows, c.sh);
        const PipelineRingRows rings = RingRowsFor(LongestWindow(c.sh, c.dh), c.sh, c.dh);
        EXPECT_LE(rings.source, c.sh);
        EXPECT_LE(rings.dest, c.dh);
    }
}

// A failed decode stops the encoder at once: it gets only rows made from decoded rows (never
// blank rows to the end of the image) and never finishes.
TEST_P(RowPipelineTest, AFailingDecoderStopsTheEncoderAtOnce) {
    const int32_t w = 30, h = 200;
    for (const int32_t failAfter : {0, 49, 150}) {
        SCOPED_TRACE(failAfter);
        FakeEncoder encoder(w);
        FakeDecoder decoder{w, h, failAfter};
        {
            RowPipeline pipeline(w, h, encoder, Starter());
            EXPECT_THROW(decoder.Run(pipeline), DecodeError);
        }
        EXPECT_EQ(encoder.finishes, 0);
        ASSERT_LE(static_cast<int32_t>(encoder.rows.size()), failAfter + 1);
        const auto expected = ExpectedRows(w, h, w, h);
        for (std::size_t r = 0; r < encoder.rows.size(); ++r)
            EXPECT_EQ(encoder.rows[r], expected[r]) << r;
    }
}

// A decode that fails after its last row (a damaged end) while the encoder is finishing: the
// encoder is told to stop and does not run on to its end.
TEST_P(RowPipelineTest, AFailureAfterTheLastRowStopsAFinishingEncoder) {
    FakeEncoder encoder(12);
    encoder.finishWaitsForStop = true;
    FakeDecoder decoder{12, 40, 39};
    // On two threads the decoder fails only once the encoder is finishing; alone on the calling
    // thread nothing runs after the decoder, so there is nothing to stop.
    if (!OneThread()) decoder.beforeFailing = [&] { encoder.WaitUntilFinishing(); };
    {
        RowPipeline pipeline(12, 40, encoder, Starter());
        EXPECT_THROW(decoder.Run(pipeline), DecodeError);
    }
    EXPECT_EQ(encoder.finishes, OneThread() ? 0 : 1);
    EXPECT_EQ(encoder.stoppedInFinish, !OneThread());
}

// A failed encode stops taking rows; the decoder runs on to its end unhindered, and Finish
// returns the encoder's failure.
TEST_P(RowPipelineTest, AFailingEncoderLetsTheDecoderRunOn) {
    const SizeCase c{"tall, the ring would fill", 20, 600, 10, 300};
    for (const int32_t failAt : {0, 5, 299}) {
        SCOPED_TRACE(failAt);
        FakeEncoder encoder(c.dw, failAt);
        FakeDecoder decoder{c.sw, c.sh};
        RowPipeline pipeline(c.dw, c.dh, encoder, Starter());
        decoder.Run(pipeline);
        EXPECT_EQ(decoder.handedOn, c.sh);
        const std::exception_ptr failure = pipeline.Finish();
        ASSERT_NE(failure, nullptr);
        EXPECT_THROW(std::rethrow_exception(failure), EncodeError);
        EXPECT_EQ(static_cast<int32_t>(encoder.rows.size()), failAt);
        EXPECT_EQ(encoder.finishes, 0);
    }
}

// An encoder failure and then, in the same photo, a decoding failure: the decoding failure is
// what the caller gets, as when the steps ran one after the other.
TEST_P(RowPipelineTest, ALaterDecodeFailureWinsOverAnEarlierEncodeFailure) {
    FakeEncoder encoder(10, 2);
    FakeDecoder decoder{20, 600, 590};
    RowPipeline pipeline(10, 300, encoder, Starter());
    EXPECT_THROW(decoder.Run(pipeline), DecodeError);
    EXPECT_EQ(decoder.handedOn, 591);
    EXPECT_EQ(encoder.finishes, 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, RowPipelineTest,
                         ::testing::Values(Threads::Two, Threads::NoneToBeHad, Threads::NoneWanted),
                         [](const ::testing::TestParamInfo<Threads>& info) {
                             switch (info.param) {
                                 case Threads::Two:
                                     return std::string("TwoThreads");
                                 case Threads::NoneToBeHad:
                                     return std::string("CallingThreadOnly");
                                 case Threads::NoneWanted:
                                     return std::string("NoSecondThreadWanted");
                             }
                             return std::string();
                         });

}  // namespace
