#include "convert/convertfile.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "convert/arearesample.h"
#include "convert/jpegimage.h"

namespace {

// One conversion's rows in flight. The decoder (the calling thread) writes source rows,
// top row first, into a ring that holds only the band the unfinished destination rows still
// need. A destination row is computed as soon as its band is in, by whichever thread is
// free: the encoder thread when it waits for its next row, the decoder thread when the ring
// is full or the decoding is over. Finished rows wait in a second ring until the encoder,
// which takes them top row first, has passed them to libjpeg. Every row is computed exactly
// as AreaResample computes it, so the result does not depend on which thread did it.
//
// The resampler counts rows from the bottom; the rings count from the top ("t" for source
// rows, "r" for destination rows): source row y is t = H - 1 - y, destination row i is
// r = h - 1 - i.
class RowPipeline final : public JpegRowSink, public JpegRowSource {
public:
    RowPipeline(const TJPEGImage& image, int32_t width, int32_t height) : image_(image), w_(width), h_(height) {}

    ~RowPipeline() override {
        if (encoder_.joinable()) {
            Abandon();
            encoder_.join();
        }
    }

    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Decoder side.
    void Begin(int32_t sourceWidth, int32_t sourceHeight) override {
        plan_ = std::make_unique<AreaResampler>(sourceWidth, sourceHeight, w_, h_);
        W_ = sourceWidth;
        H_ = sourceHeight;
        // Room for the widest band twice over, so that decoding runs on while a band is worked.
        sourceSlots_ = 2 * plan_->MaxWindowRows() + 16;
        sourceRing_.assign(static_cast<std::size_t>(sourceSlots_) * static_cast<std::size_t>(W_) * 3u, 0);
        destSlots_ = 32;
        destRing_.assign(static_cast<std::size_t>(destSlots_) * static_cast<std::size_t>(w_) * 3u, 0);
        blankRow_.assign(static_cast<std::size_t>(w_) * 3u, 0);
        done_.assign(static_cast<std::size_t>(h_), 0);
        decoderWork_ = MakeWork();
        Work encoderWork = MakeWork();
        encoder_ = std::thread([this, work = std::move(encoderWork)]() mutable { RunEncoder(std::move(work)); });
    }

    uint8_t* RowBuffer(int32_t t) override {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!abandoned_ && !SourceSlotFree(t)) {
            if (!ComputeOne(lock, decoderWork_)) changed_.wait(lock);
        }
        return SourceRow(t);
    }

    void RowDone(int32_t t) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            decoded_ = t + 1;
        }
        changed_.notify_all();
    }

    // After a complete decode: helps with the rows left, then waits for the encoder.
    // Returns the stream, or sets encodeFailure.
    std::vector<uint8_t> Finish(std::exception_ptr& encodeFailure) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!abandoned_ && nextClaim_ < h_) {
                if (!ComputeOne(lock, decoderWork_)) changed_.wait(lock);
            }
        }
        encoder_.join();
        encodeFailure = encodeFailure_;
        return std::move(stream_);
    }

    // Encoder side: destination rows, top row first.
    const uint8_t* Row(int32_t r) override {
        std::unique_lock<std::mutex> lock(mutex_);
        encoded_ = r;  // libjpeg has taken every row above this one
        changed_.notify_all();
        while (!abandoned_ && !done_[static_cast<std::size_t>(r)]) {
            if (!ComputeOne(lock, *encoderWork_)) changed_.wait(lock);
        }
        return abandoned_ ? blankRow_.data() : DestRow(r);
    }

private:
    struct Work {
        AreaResampler::Scratch scratch;
        std::vector<const uint8_t*> rows;
    };

    Work MakeWork() const {
        return Work{plan_->MakeScratch(),
                    std::vector<const uint8_t*>(static_cast<std::size_t>(plan_->MaxWindowRows()))};
    }

    void RunEncoder(Work work) {
        encoderWork_ = &work;
        try {
            std::vector<uint8_t> stream = image_.EncodeRows(w_, h_, *this);
            const std::lock_guard<std::mutex> lock(mutex_);
            stream_ = std::move(stream);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            encodeFailure_ = std::current_exception();
            abandoned_ = true;  // nobody takes rows any more: the decoder runs on unhindered
        }
        changed_.notify_all();
    }

    void Abandon() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            abandoned_ = true;
        }
        changed_.notify_all();
    }

    int32_t PlanRow(int32_t r) const { return h_ - 1 - r; }

    // Source row t may overwrite row t - slots once no unfinished destination row reads it:
    // the topmost unfinished row reads the highest band, and bands only fall from there.
    bool SourceSlotFree(int32_t t) const {
        if (t < sourceSlots_ || doneTop_ >= h_) return true;
        const int32_t topmostNeeded = H_ - 1 - plan_->HighestSourceRow(PlanRow(doneTop_));
        return t - sourceSlots_ < topmostNeeded;
    }

    bool Claimable() const {
        if (nextClaim_ >= h_) return false;
        const int32_t lowest = plan_->LowestSourceRow(PlanRow(nextClaim_));
        const bool bandIn = decoded_ >= H_ - lowest;
        const bool slotFree = nextClaim_ - destSlots_ < encoded_;
        return bandIn && slotFree;
    }

    // Claims and computes the next destination row if it can be done now; the lock is
    // released while computing. False when there was nothing to do.
    bool ComputeOne(std::unique_lock<std::mutex>& lock, Work& work) {
        if (!Claimable()) return false;
        const int32_t r = nextClaim_++;
        const int32_t i = PlanRow(r);
        const int32_t lowest = plan_->LowestSourceRow(i), highest = plan_->HighestSourceRow(i);
        for (int32_t y = lowest; y <= highest; ++y)
            work.rows[static_cast<std::size_t>(y - lowest)] = SourceRow(H_ - 1 - y);
        uint8_t* out = DestRow(r);
        lock.unlock();
        plan_->RowRgb(i, work.rows.data(), kRgbLayout, work.scratch, out);
        lock.lock();
        done_[static_cast<std::size_t>(r)] = 1;
        while (doneTop_ < h_ && done_[static_cast<std::size_t>(doneTop_)])
            ++doneTop_;
        changed_.notify_all();
        return true;
    }

    uint8_t* SourceRow(int32_t t) {
        return sourceRing_.data() + static_cast<std::size_t>(t % sourceSlots_) * static_cast<std::size_t>(W_) * 3u;
    }
    uint8_t* DestRow(int32_t r) {
        return destRing_.data() + static_cast<std::size_t>(r % destSlots_) * static_cast<std::size_t>(w_) * 3u;
    }

    const TJPEGImage& image_;
    const int32_t w_, h_;
    int32_t W_ = 0, H_ = 0;
    std::unique_ptr<AreaResampler> plan_;
    int32_t sourceSlots_ = 0, destSlots_ = 0;
    std::vector<uint8_t> sourceRing_, destRing_, blankRow_;
    Work decoderWork_;
    Work* encoderWork_ = nullptr;  // lives on the encoder thread

    std::mutex mutex_;
    std::condition_variable changed_;
    int32_t decoded_ = 0;    // source rows in, from the top
    int32_t nextClaim_ = 0;  // next destination row to compute, from the top
    int32_t doneTop_ = 0;    // destination rows finished without a gap, from the top
    int32_t encoded_ = 0;    // destination rows libjpeg has taken, from the top
    std::vector<uint8_t> done_;
    bool abandoned_ = false;
    std::exception_ptr encodeFailure_;
    std::vector<uint8_t> stream_;
    std::thread encoder_;
};

}  // namespace

ConvertResult ConvertJpegFile(const std::string& sourcePath, const std::string& destPath, int32_t targetWidth,
                              int32_t targetHeight, uint8_t quality) {
    if (targetWidth < 1 || targetHeight < 1)
        throw std::invalid_argument("ConvertJpegFile: target width and height must be at least 1");

    TJPEGImage image;
    if (ConvertResult r = LoadConversionSource(sourcePath, image); r.status != ConvertStatus::Written) return r;
    std::vector<uint8_t> stream;
    if (ConvertResult r = EncodeConversion(image, targetWidth, targetHeight, quality, stream);
        r.status != ConvertStatus::Written)
        return r;
    return WriteConversion(std::move(stream), destPath);
}

ConvertResult LoadConversionSource(const std::string& sourcePath, TJPEGImage& image) {
    image.SetColorDepth(TJPEGImage::ColorDepth::Color24);
    image.SetGrayscale(false);
    try {
        image.LoadJpegFile(sourcePath);
    } catch (const std::exception& e) {  // every failure of the load, memory included
        return {ConvertStatus::SourceUnreadable, e.what()};
    }
    return {ConvertStatus::Written, {}};
}

ConvertResult EncodeConversion(TJPEGImage& image, int32_t targetWidth, int32_t targetHeight, uint8_t quality,
                               std::vector<uint8_t>& stream) {
    if (targetWidth < 1 || targetHeight < 1)
        throw std::invalid_argument("EncodeConversion: target width and height must be at least 1");
    image.SetCompressionQuality(quality);

    // Decoding, resampling and encoding overlap, row by row; the decoded image is never held
    // whole. A decoding failure propagates (the pipeline's threads are joined on the way
    // out) and nothing is written; it takes precedence over a failed encode, as it would
    // when the steps ran one after the other.
    std::exception_ptr encodeFailure;
    {
        RowPipeline pipeline(image, targetWidth, targetHeight);
        image.DecodeJpegRows(pipeline);
        stream = pipeline.Finish(encodeFailure);
    }
    if (encodeFailure) {
        stream.clear();
        try {
            std::rethrow_exception(encodeFailure);
        } catch (const std::exception& e) {  // every failure of the encode, memory included
            return {ConvertStatus::DestinationUnwritable, e.what()};
        }
    }
    return {ConvertStatus::Written, {}};
}

ConvertResult WriteConversion(std::vector<uint8_t> stream, const std::string& destPath) {
    // The object takes the new stream and writes it as its own encoding.
    TJPEGImage image;
    image.TakeEncoded(std::move(stream));
    try {
        image.WriteJpegFile(destPath);
    } catch (const std::exception& e) {  // every failure of the save, memory included
        return {ConvertStatus::DestinationUnwritable, e.what()};
    }
    return {ConvertStatus::Written, {}};
}

uint64_t ConversionMemoryEstimate(const TJPEGImage& image, int32_t targetWidth, int32_t targetHeight) {
    const uint64_t W = static_cast<uint64_t>(std::max(image.Width(), 1));
    const uint64_t H = static_cast<uint64_t>(std::max(image.Height(), 1));
    const uint64_t w = static_cast<uint64_t>(std::max(targetWidth, 1));
    const uint64_t h = static_cast<uint64_t>(std::max(targetHeight, 1));
    uint64_t bytes = image.FileData().size();
    // libjpeg's decoder: a multi-scan source keeps every coefficient (2 bytes each; up to three
    // full-resolution components), a single-scan one a band of MCU rows.
    bytes += image.Progressive() ? W * H * 6u : W * 64u * 4u;
    // RowPipeline's two rings (must agree with RowPipeline::Begin): the source band twice over
    // plus 16 rows, and 32 destination rows, 3 bytes a pixel.
    const uint64_t windowRows = (H + h - 1) / h + 2;
    bytes += (2u * windowRows + 16u) * W * 3u + 32u * w * 3u;
    // libjpeg's encoder (a progressive output keeps its coefficients, 4:2:0: 3 bytes a pixel)
    // and the stream, which is smaller than the raw image.
    bytes += image.Progressive() ? w * h * 3u : w * 64u * 4u;
    bytes += w * h * 3u;
    return bytes;
}
