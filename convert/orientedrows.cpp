/*
 * Two routes run through these calls. With orientation 2 the decoder fills the next sink's own
 * row, which RowDone mirrors in place before passing it on. With 3 to 8 each stored row lands in
 * row_, RowDone spreads its pixels over upright_, and the next sink gets no call, not even Begin,
 * until Flush replays the picture. Flush must therefore follow the last RowDone.
 */
#include "convert/orientedrows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

OrientedRows::OrientedRows(int orientation, JpegRowSink& next) : orientation_(orientation), next_(next) {
    if (orientation < 2 || orientation > 8) throw std::invalid_argument("OrientedRows: orientation 2 to 8");
}

uint64_t OrientedRows::GatheredBytes(int orientation, uint64_t width, uint64_t height) {
    return orientation >= 3 && orientation <= 8 ? width * height * 3u : 0u;
}

uint64_t OrientedRows::HeldBytes(int32_t width, int32_t height) const {
    const bool swaps = SwapsSides(orientation_);
    // The next sink is asked about the upright sides: a stored 4000 x 3000 picture with
    // orientation 6 gathers 36,000,000 bytes here and counts as 3000 x 4000 there.
    return GatheredBytes(orientation_, static_cast<uint64_t>(width), static_cast<uint64_t>(height)) +
           next_.HeldBytes(swaps ? height : width, swaps ? width : height);
}

void OrientedRows::Begin(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    uprightWidth_ = SwapsSides(orientation_) ? height : width;
    uprightHeight_ = SwapsSides(orientation_) ? width : height;
    if (orientation_ == 2) {
        next_.Begin(width, height);
        return;
    }
    // The decoder's output size, at most 65500 x 65500 x 3: no overflow in 64 bits.
    const uint64_t bytes = GatheredBytes(orientation_, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    // Where size_t has 32 bits, the cast below would cut a larger count and leave upright_ too
    // small for the pixels written to it.
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) throw std::bad_alloc();
    upright_.assign(static_cast<std::size_t>(bytes), 0);
    row_.assign(static_cast<std::size_t>(width) * 3u, 0);
}

uint8_t* OrientedRows::RowBuffer(int32_t row) {
    // Kept because RowDone gets only the row number and has to find these pixels again.
    if (orientation_ == 2) return passing_ = next_.RowBuffer(row);
    return row_.data();
}

// Where stored pixel (x, y) lands in the upright picture.
uint8_t* OrientedRows::UprightPixel(int32_t x, int32_t y) {
    int32_t ux = x, uy = y;
    switch (orientation_) {
        case 3:
            ux = width_ - 1 - x;
            uy = height_ - 1 - y;
            break;  // turned half round
        case 4:
            uy = height_ - 1 - y;
            break;  // upside down
        case 5:
            ux = y;
            uy = x;
            break;  // mirrored along the main diagonal
        case 6:
            // Stored 4 x 3, pixel (0, 0) gives ux = 2, uy = 0: the top right corner of the 3 x 4
            // upright picture, at byte 6.
            ux = height_ - 1 - y;
            uy = x;
            break;  // stored turned a quarter left
        case 7:
            ux = height_ - 1 - y;
            uy = width_ - 1 - x;
            break;  // mirrored along the other diagonal
        case 8:
            ux = y;
            uy = width_ - 1 - x;
            break;  // stored turned a quarter right
        default:
            break;
    }
    return upright_.data() +
           (static_cast<std::size_t>(uy) * static_cast<std::size_t>(uprightWidth_) + static_cast<std::size_t>(ux)) * 3u;
}

void OrientedRows::RowDone(int32_t row) {
    if (orientation_ == 2) {
        // Swaps whole pixels, so the three bytes of each keep their order; width 5 swaps 0 with 4
        // and 1 with 3, and the middle one stays.
        for (int32_t l = 0, r = width_ - 1; l < r; ++l, --r)
            std::swap_ranges(passing_ + 3 * l, passing_ + 3 * l + 3, passing_ + 3 * r);
        next_.RowDone(row);
        return;
    }
    const uint8_t* in = row_.data();
    for (int32_t x = 0; x < width_; ++x, in += 3)
        std::memcpy(UprightPixel(x, row), in, 3);
}

void OrientedRows::Flush() {
    if (orientation_ == 2) return;
    next_.Begin(uprightWidth_, uprightHeight_);
    const std::size_t stride = static_cast<std::size_t>(uprightWidth_) * 3u;
    for (int32_t t = 0; t < uprightHeight_; ++t) {
        std::memcpy(next_.RowBuffer(t), upright_.data() + static_cast<std::size_t>(t) * stride, stride);
        next_.RowDone(t);
    }
    // Gives the memory back, where clear() would keep the capacity.
    upright_ = std::vector<uint8_t>();
}
