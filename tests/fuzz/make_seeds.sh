#!/usr/bin/env bash
# Remakes the seed corpus: small pictures with structure, in every kind the engine reads.
# cjpeg writes the Huffman and arithmetic ones; a few lines over libjpeg write the CMYK one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys, math
d = sys.argv[1]
w, h = 37, 29
rgb = bytearray()
gray = bytearray()
for y in range(h):
    for x in range(w):
        r = (x * 255) // (w - 1)
        g = (y * 255) // (h - 1)
        b = 255 if (x // 6 + y // 5) % 2 else int(128 + 100 * math.sin(x * y / 40.0))
        rgb += bytes((r, g, b))
        gray += bytes(((r + 2 * g + b) // 4,))
open(f"{d}/p.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
open(f"{d}/p.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + gray)
PY

cj() { cjpeg "${@:2}" -outfile "$out/$1" "$work/p.ppm"; }
mkdir -p "$out"
cj baseline.jpg -quality 80 -baseline
cj progressive.jpg -quality 80 -progressive
cj rgb.jpg -quality 85 -rgb
cj arith.jpg -quality 80 -arithmetic
cj restart-h2v1.jpg -quality 60 -restart 1 -sample 2x1
cj optimized-h1v1.jpg -quality 95 -optimize -sample 1x1
cj smooth-h1v2.jpg -quality 30 -smooth 20 -sample 1x2
cjpeg -quality 80 -grayscale -outfile "$out/grayscale.jpg" "$work/p.pgm"
cjpeg -quality 70 -progressive -outfile "$out/grayscale-progressive.jpg" "$work/p.pgm"

cat > "$work/cmyk.cpp" <<'CPP'
#include <cstdio>
#include <cstdint>
#include <vector>
#include <jpeglib.h>
int main(int, char** argv)
{
    const int w = 23, h = 17;
    FILE* f = std::fopen(argv[1], "wb");
    jpeg_compress_struct c; jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = w; c.image_height = h; c.input_components = 4; c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, argv[2][0] == 'y' ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&c, 80, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(w * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            row[4 * x] = x * 11; row[4 * x + 1] = y * 15; row[4 * x + 2] = (x ^ y) * 9; row[4 * x + 3] = (x + y) % 7 * 30;
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}
CPP
g++ -O1 -o "$work/cmyk" "$work/cmyk.cpp" -ljpeg
"$work/cmyk" "$out/cmyk.jpg" c
"$work/cmyk" "$out/ycck.jpg" y
