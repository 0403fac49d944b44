#pragma once

#include <cstdint>
#include <vector>

#include "jpeg/jpegimage.h"

// Puts decoded rows upright by an EXIF orientation (2 to 8, TIFF 6.0 meanings) on their way from
// the decoder to the next sink (the resampler's pipeline), which then sees the upright width and
// height. Orientation 1 needs no such step: the decoder feeds the next sink directly.
//
// Orientation 2 mirrors each row as it passes and keeps nothing. Every other orientation needs,
// for its first upright row, the last stored row (3, 4) or one pixel of every stored row (5 to
// 8), so the picture is gathered whole, already upright (width x height x 3 bytes, see
// GatheredBytes), and handed on by Flush once the decoder is done and its own memory is free.
class OrientedRows final : public JpegRowSink {
public:
    OrientedRows(int orientation, JpegRowSink& next);

    void Begin(int32_t width, int32_t height) override;
    uint8_t* RowBuffer(int32_t row) override;
    void RowDone(int32_t row) override;
    // The gathered picture, and what the next sink keeps of the upright one.
    uint64_t HeldBytes(int32_t width, int32_t height) const override;
    // After a complete decode: hands the gathered picture to the next sink, top row first.
    void Flush();

    // Orientations 5 to 8 swap width and height.
    static bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }
    // The bytes gathered for a stored picture of width x height: 0 for orientations 1 and 2.
    // ConversionMemoryEstimate (convert/convertfile.cpp) counts them.
    static uint64_t GatheredBytes(int orientation, uint64_t width, uint64_t height);

private:
    uint8_t* UprightPixel(int32_t x, int32_t y);

    const int orientation_;
    JpegRowSink& next_;
    int32_t width_ = 0, height_ = 0;  // as stored
    int32_t uprightWidth_ = 0, uprightHeight_ = 0;
    uint8_t* passing_ = nullptr;    // orientation 2: the next sink's row being decoded
    std::vector<uint8_t> row_;      // the others: the stored row being decoded
    std::vector<uint8_t> upright_;  // the others: the upright picture, rows top first
};
