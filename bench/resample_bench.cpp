// The resampler alone, on the shapes of the benchmark corpus: prints one line per shape with
// the median wall time of AreaResample (two threads, as in a conversion) over RUNS calls.
// bench/resample runs it in the x87 build and in the portable build side by side.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "resample/arearesample.h"
#include "resample/extended.h"
#include "resample/pixelbuffer.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Shape {
        int32_t W, H, w, h;
    };
    // 5120x2880 and 2560x1600 photographs to the two benchmark sizes: 3/8 on both axes takes
    // the integer form; the others run the extended model at every window position.
    const Shape shapes[] = {
        {5120, 2880, 1920, 1080}, {2560, 1600, 1920, 1080}, {5120, 2880, 800, 600}, {2560, 1600, 800, 600}};
    std::printf("form: %s\n", kFusedSums          ? "portable (fused multiply-add)"
                              : kPortableExtended ? "portable (integer registers)"
                                                  : "x87");
    for (const Shape& s : shapes) {
        PixelBuffer src(s.W, s.H);
        std::mt19937 random(1);
        // Smooth gradients with noise, like a photograph's pixels.
        for (int32_t y = 0; y < s.H; ++y)
            for (int32_t x = 0; x < s.W; ++x)
                src.At(x, y) = ((static_cast<uint32_t>(x / 20 + y / 30) & 0xFF) << 16) |
                               ((static_cast<uint32_t>(y / 12) & 0xFF) << 8) | (random() & 0x3F);
        PixelBuffer dst(s.w, s.h);
        std::vector<double> times;
        for (int k = 0; k < runs; ++k) {
            const auto start = std::chrono::steady_clock::now();
            AreaResample(src, dst);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        const bool integer = AreaResampler(s.W, s.H, s.w, s.h).IntegerWeights();
        std::printf("%dx%d -> %dx%d %s %.1f ms\n", s.W, s.H, s.w, s.h, integer ? "integer" : "extended",
                    times[times.size() / 2]);
    }
    return 0;
}
