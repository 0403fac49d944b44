#include "sources/previewfit.h"

#include <cmath>
#include <cstdint>

QSize FitPreview(int w, int h, int cw, int ch) {
    if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return QSize(0, 0);
    // The ratio and the derived sides are computed with a 64-bit significand (long double on
    // x86-64), the precision of the system's floating-point arithmetic; plain double truncates
    // some sides one pixel differently (61 × 227 in 267 × 227 would come out 60 wide).
    const long double a = static_cast<long double>(w) / static_cast<long double>(h);
    const auto widthFor = [&](int height) { return static_cast<int>(std::trunc(a * height)); };
    const auto heightFor = [&](int width) { return static_cast<int>(std::trunc(width / a)); };
    if (w > h) {
        int dh = heightFor(cw);
        if (dh > ch) return QSize(widthFor(ch), ch);
        return QSize(cw, dh);
    }
    int dw = widthFor(ch);
    if (dw > cw) return QSize(cw, heightFor(cw));
    return QSize(dw, ch);
}

int PreviewScaleDenominator(int w, int h, QSize fitted) {
    for (int denominator : {8, 4, 2}) {
        // libjpeg's output size: each side divided and rounded up (jdiv_round_up).
        const int64_t sw = (int64_t{w} + denominator - 1) / denominator;
        const int64_t sh = (int64_t{h} + denominator - 1) / denominator;
        if (sw >= fitted.width() && sh >= fitted.height()) return denominator;
    }
    return 1;
}
