/*
 * Lets a target stop with a message, quote raw bytes in it, and get a scratch folder and a
 * repeatable test picture; the fault report takes its name from the kFuzzTarget linked in.
 */
#include "fuzztarget.h"

#include <cstdio>
#include <cstdlib>

#include "jpeg/jpegimage.h"
#include "tests/support/tempdir.h"

void FuzzFault(const std::string& what) {
    std::fprintf(stderr, "fuzz target %s: fault: %s\n", kFuzzTarget.name, what.c_str());
    std::abort();
}

std::string Printable(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative and fail the range test;
        // unsigned, it passes through unescaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    }
    return out + '"';
}

const std::string& FuzzScratchFolder() {
    // Made on the first call; later calls share it.
    static const TempDir folder;
    return folder.Dir();
}

std::vector<uint8_t> SmallJpeg(int32_t width, int32_t height, bool progressive,
                               const std::vector<uint8_t>& iccProfile) {
    JpegRowEncoder encoder(width, height, 90, progressive, iccProfile);
    std::vector<uint8_t> row(static_cast<std::size_t>(width) * 3u);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The cast wraps modulo 256: x = 7, y = 0 gives 259, stored as 3.
            row[3 * x] = static_cast<uint8_t>(x * 37 + y * 11);
            row[3 * x + 1] = static_cast<uint8_t>(y * 41 + x * 5);
            row[3 * x + 2] = static_cast<uint8_t>((x ^ y) * 29);
        }
        encoder.WriteRow(row.data());
    }
    return encoder.Finish();
}
