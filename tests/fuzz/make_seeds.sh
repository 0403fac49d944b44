#!/usr/bin/env bash
# Remakes the seed corpus of every fuzz target, tests/fuzz/corpus/<target>/. Each seed's name
# starts with the outcome it must reach (see each target's kFuzzTarget), which the replay checks.
# cjpeg writes the Huffman and arithmetic pictures, a few lines over libjpeg the CMYK ones, and
# Python builds the rest from them: segments spliced into JPEGs, EXIF payloads, settings files and
# file lists.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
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
# A stand-in ICC profile: only its bytes matter to libjpeg.
open(f"{d}/profile.icc", "wb").write(bytes((i * 131 + i // 251) & 0xFF for i in range(700)))
PY

cj() { cjpeg "${@:2}" -outfile "$work/$1" "$work/p.ppm"; }
cj baseline.jpg -quality 80 -baseline
cj progressive.jpg -quality 80 -progressive
cj rgb.jpg -quality 85 -rgb
cj arith.jpg -quality 80 -arithmetic
cj restart-h2v1.jpg -quality 60 -restart 1 -sample 2x1
cj optimized-h1v1.jpg -quality 95 -optimize -sample 1x1
cj smooth-h1v2.jpg -quality 30 -smooth 20 -sample 1x2
cj icc.jpg -quality 80 -icc "$work/profile.icc"
cj icc-progressive.jpg -quality 80 -progressive -icc "$work/profile.icc"
cjpeg -quality 80 -grayscale -outfile "$work/grayscale.jpg" "$work/p.pgm"
cjpeg -quality 70 -progressive -outfile "$work/grayscale-progressive.jpg" "$work/p.pgm"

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
"$work/cmyk" "$work/cmyk.jpg" c
"$work/cmyk" "$work/ycck.jpg" y

python3 - "$work" "$here/corpus" <<'PY'
import os, shutil, struct, sys
work, corpus = sys.argv[1], sys.argv[2]

def jpeg(name):
    return open(os.path.join(work, name), "rb").read()

def marker_at(data, code):
    i = 2
    while i + 4 <= len(data):
        if data[i] != 0xFF:
            raise ValueError("no marker where one belongs")
        if data[i + 1] == code:
            return i
        i += 2 + struct.unpack(">H", data[i + 2:i + 4])[0]
    raise ValueError("marker not found")

def segment(code, payload):
    return bytes((0xFF, code)) + struct.pack(">H", len(payload) + 2) + payload

def after_soi(data, *segments):
    return data[:2] + b"".join(segments) + data[2:]

def with_frame_size(data, width, height):
    for code in (0xC0, 0xC2):
        try:
            at = marker_at(data, code)
        except ValueError:
            continue
        return data[:at + 5] + struct.pack(">HH", height, width) + data[at + 9:]
    raise ValueError("no frame header")

seeds = {}
def seed(target, name, data):
    seeds.setdefault(target, {})[name] = data

# ---- jpeg: the conversion pipeline ----
for name in ("baseline", "progressive", "rgb", "restart-h2v1", "optimized-h1v1", "smooth-h1v2", "grayscale",
             "grayscale-progressive", "cmyk", "ycck"):
    seed("jpeg", f"encoded-{name}.jpg", jpeg(f"{name}.jpg"))
seed("jpeg", "decodefailed-arith.jpg", jpeg("arith.jpg"))
base = jpeg("baseline.jpg")
sos = marker_at(base, 0xDA)
seed("jpeg", "encoded-cut-inside-the-scan.jpg", base[:sos + 60])
seed("jpeg", "loadfailed-cut-before-the-scan.jpg", base[:sos])
seed("jpeg", "loadfailed-text.txt", b"not a picture\n")
# 2000 x 2000 claimed by a file of a few hundred bytes: parsed, never decoded here.
seed("jpeg", "toolarge-claims-2000x2000.jpg", with_frame_size(base, 2000, 2000))

# ---- jpegheader: the header-only read against the whole-file parse ----
for name in ("baseline", "progressive", "grayscale", "arith", "cmyk"):
    seed("jpegheader", f"parsed-{name}.jpg", jpeg(f"{name}.jpg"))
# Segments longer than the file source's 4 KiB buffer, skipped by seeking, and segments that
# straddle its boundaries.
seed("jpegheader", "parsed-12k-app1.jpg", after_soi(base, segment(0xE1, bytes(i % 251 for i in range(12000)))))
seed("jpegheader", "parsed-many-segments.jpg",
     after_soi(base, *(segment(0xE3 + i % 8, bytes([i]) * (1500 + 700 * i)) for i in range(6)),
               segment(0xFE, b"a comment")))
seed("jpegheader", "parsed-cut-inside-the-scan.jpg", base[:sos + 20])
seed("jpegheader", "failed-cut-before-the-scan.jpg", base[:sos])
seed("jpegheader", "failed-cut-inside-the-frame.jpg", base[:marker_at(base, 0xC0) + 7])
seed("jpegheader", "failed-segment-past-the-end.jpg",
     after_soi(base, segment(0xE1, bytes(60000)))[:5000])
lossless = bytearray(base)
lossless[marker_at(base, 0xC0) + 1] = 0xC3
seed("jpegheader", "failed-lossless.jpg", bytes(lossless))
seed("jpegheader", "failed-png.png", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0")
seed("jpegheader", "empty-0-bytes.jpg", b"")

# ---- exif: APP1 payloads ----
def tiff(entries, big_endian=True, next_ifd=0, extra=b""):
    e = ">" if big_endian else "<"
    out = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    out += struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        if kind == 3 and count == 1:
            field = struct.pack(e + "HH", value, 0)
        else:
            field = struct.pack(e + "I", value)
        out += struct.pack(e + "HHI", tag, kind, count) + field
    return b"Exif\0\0" + out + struct.pack(e + "I", next_ifd) + extra

for value in range(1, 9):
    seed("exif", f"orientation{value}-motorola.exif", tiff([(0x0112, 3, 1, value)]))
    seed("exif", f"orientation{value}-intel.exif", tiff([(0x0112, 3, 1, value)], big_endian=False))
seed("exif", "orientation6-among-other-tags.exif",
     tiff([(0x010F, 2, 4, 0x41424300), (0x0112, 3, 1, 6), (0x011A, 5, 1, 62), (0x8769, 4, 1, 74)],
          extra=b"\0" * 8 + struct.pack(">H", 1) + struct.pack(">HHIHH", 0x9000, 7, 4, 0x3032, 0x3330) + b"\0" * 4))
seed("exif", "orientation1-no-orientation.exif", tiff([(0x010F, 2, 4, 0x41424300)]))
seed("exif", "orientation1-out-of-range.exif", tiff([(0x0112, 3, 1, 9)]))
seed("exif", "orientation1-long-not-short.exif", tiff([(0x0112, 4, 1, 6)]))
seed("exif", "orientation1-two-values.exif", tiff([(0x0112, 3, 2, 0x00060006)]))
seed("exif", "orientation1-cut-short.exif", tiff([(0x0112, 3, 1, 6)])[:20])
seed("exif", "orientation1-no-exif-header.bin", b"http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>")
seed("exif", "orientation8-thumbnail-ifd.exif",
     tiff([(0x0112, 3, 1, 8)], next_ifd=26, extra=struct.pack(">H", 1) + struct.pack(">HHIHH", 0x0103, 3, 1, 6, 0)
          + b"\0" * 4))

# ---- icc: JPEGs carrying profiles ----
profile = open(os.path.join(work, "profile.icc"), "rb").read()
def icc_chunks(data, count, order=None, total=None):
    size = -(-len(data) // count)
    parts = [data[i * size:(i + 1) * size] for i in range(count)]
    total = count if total is None else total
    segs = [segment(0xE2, b"ICC_PROFILE\0" + bytes((i + 1, total)) + parts[i]) for i in range(count)]
    return [segs[i] for i in (order or range(count))]
seed("icc", "profile-one-segment.jpg", jpeg("icc.jpg"))
seed("icc", "profile-progressive.jpg", jpeg("icc-progressive.jpg"))
seed("icc", "profile-three-segments.jpg", after_soi(base, *icc_chunks(profile, 3)))
seed("icc", "profile-out-of-order.jpg", after_soi(base, *icc_chunks(profile, 3, order=[2, 0, 1])))
seed("icc", "profile-after-the-tables.jpg",
     base[:marker_at(base, 0xC0)] + b"".join(icc_chunks(profile, 2)) + base[marker_at(base, 0xC0):])
seed("icc", "none-no-profile.jpg", base)
# A length of 8n + 1: its bytes are written as a profile of more than two segments.
seed("icc", "none-written-over-three-segments.jpg",
     next(c for c in (after_soi(base, segment(0xFE, b"x" * n)) for n in range(1, 9)) if len(c) % 8 == 1))
seed("icc", "none-missing-segment.jpg", after_soi(base, *icc_chunks(profile, 3, order=[0, 2])))
seed("icc", "none-twice-the-same-segment.jpg", after_soi(base, *icc_chunks(profile, 2, order=[0, 0])))
seed("icc", "none-count-zero.jpg", after_soi(base, *icc_chunks(profile, 1, total=0)))
seed("icc", "failed-cut-before-the-scan.jpg", jpeg("icc.jpg")[:marker_at(jpeg("icc.jpg"), 0xDA)])
seed("icc", "failed-text.txt", b"ICC_PROFILE\0\x01\x01 is no JPEG")

# ---- inifile: a value, a NUL byte, and the settings file (a second NUL: behind a link) ----
settings = "[IntData]\nNawNo=12\n[Name]\nUpFolder=/home/user/写真/\nUpFile=trip\n".encode()
def ini(value, text, link=False):
    return value.encode() + b"\0" + (b"\0" if link else b"") + (text.encode() if isinstance(text, str) else text)
seed("inifile", "written-folder.ini", ini("/home/user/写真/小さい/", settings))
seed("inifile", "written-number.ini", ini("42", settings))
seed("inifile", "written-quotes-and-blanks.ini", ini('  "quoted" with blanks\t', settings))
seed("inifile", "written-single-quotes.ini", ini("'a'", settings))
seed("inifile", "written-into-an-empty-file.ini", ini("trip", ""))
seed("inifile", "written-new-section.ini", ini("trip", "; a comment\n[Other]\nKey = value\n"))
seed("inifile", "written-crlf-bom-no-last-end.ini",
     ini("/tmp/out/", "\ufeff[name]\r\nupfolder = \"/old/\"\r\n\r\n[IntData]\r\nnawno=$1F"))
seed("inifile", "written-twice-the-section.ini", ini("x", "[Name]\nUpFile=a\n\n[Name]\nUpFile=b\nUpFolder=c"))
seed("inifile", "written-no-file.ini", b"value without a file")
seed("inifile", "cut-long-value.ini", ini("長い" * 400, settings))
seed("inifile", "linebreak-newline.ini", ini("two\nlines", settings))
seed("inifile", "linebreak-carriage-return.ini", ini("/tmp/a\rb/", settings))
seed("inifile", "link-to-a-settings-file.ini", ini("/tmp/", settings, link=True))

# ---- filelist: --files-from lists ----
names = ["trip/IMG_%04d.jpg" % i for i in range(3300)]
seed("filelist", "paths-lines.txt", "a.jpg\nb c.jpg\n/tmp/写真 1.JPG\n\tleading tab.jpg".encode())
seed("filelist", "crlf-lines.txt", b"a.jpg\r\nb.jpg\r\n")
seed("filelist", "paths-empty.txt", b"")
seed("filelist", "paths-beyond-one-read.txt", "\n".join(names).encode() + b"\n")
seed("filelist", "emptyline-between.txt", b"a.jpg\n\nb.jpg\n")
seed("filelist", "emptyline-first.txt", b"\na.jpg\n")
seed("filelist", "emptylineandpath-both.bin", b"a.jpg\n\n\0\0")
seed("filelist", "nulbyte-print0.bin", b"a.jpg\0b c.jpg\0new\nline.jpg\0")
seed("filelist", "nulbyte-print0-beyond-one-read.bin", "\0".join(names).encode())
seed("filelist", "nulbyteandemptypath-print0.bin", b"a.jpg\0\0b.jpg\0")

# ---- nametemplate: --name templates, then a NUL and the source path ----
seed("nametemplate", "named-stem-and-number.txt", b"{stem}-small-{n:4}")
seed("nametemplate", "named-braces.txt", "{{写真}} {n}".encode() + b"\0trip/IMG_0001.JPG")
seed("nametemplate", "named-stem-of-a-hidden-name.txt", b"{stem}\0in/.profile")
seed("nametemplate", "unusable-empty-stem.txt", b"{stem}\0in/")
seed("nametemplate", "unusable-line-break-in-the-source.txt", b"{stem}\0in/a\nb.jpg")
seed("nametemplate", "unusable-too-long.txt", b"{stem}{stem}\0" + b"x" * 200 + b".jpg")
seed("nametemplate", "refused-slash.txt", b"out/{n}")
seed("nametemplate", "refused-unknown-field.txt", b"{name}")
seed("nametemplate", "refused-unclosed.txt", b"a{n")
seed("nametemplate", "refused-width.txt", b"{n:11}")

for target, files in seeds.items():
    folder = os.path.join(corpus, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in files.items():
        open(os.path.join(folder, name), "wb").write(data)
    print(f"{target}: {len(files)} seeds")
PY

# ---- png: the PNG source (a section of its own) ----
# Python writes every PNG itself, chunk by chunk with zlib, so that headers can claim what the data
# does not hold. The last byte of a file chooses the target's options (see png_target.cpp): a byte
# after IEND asks for the profile (0x83) or for a sink that keeps the whole picture (0x80).
python3 - "$here/corpus" <<'PY'
import os, shutil, struct, sys, zlib
folder = os.path.join(sys.argv[1], "png")

def chunk(name, data, crc=None):
    crc = zlib.crc32(name + data) & 0xFFFFFFFF if crc is None else crc
    return struct.pack(">I", len(data)) + name + data + struct.pack(">I", crc)

ADAM7 = ((0, 8, 0, 8), (4, 8, 0, 8), (0, 4, 4, 8), (2, 4, 0, 4), (0, 2, 2, 4), (1, 2, 0, 2), (0, 1, 1, 2))
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}

def rows(width, height, color_type, depth, interlaced=False, seed=1, zeros=False):
    """Filtered rows, of each pass when interlaced: every filter type, and bytes that are valid
    samples at any depth and indices into a full palette."""
    bits = CHANNELS[color_type] * depth
    out = bytearray()
    state = seed
    for x0, dx, y0, dy in ADAM7 if interlaced else ((0, 1, 0, 1),):
        cols = (width - x0 + dx - 1) // dx if width > x0 else 0
        count = (height - y0 + dy - 1) // dy if height > y0 else 0
        for r in range(count if cols else 0):
            out.append(0 if zeros else r % 5)
            for _ in range((cols * bits + 7) // 8):
                state = (state * 1103515245 + 12345) & 0x7FFFFFFF
                out.append(0 if zeros else (state >> 16) & 0xFF)
    return bytes(out)

def png(width, height, color_type, depth, interlaced=False, data=None, trns=None, before=(), after=(),
        pieces=1, idat_crc=None, seed=1):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0,
                                                           1 if interlaced else 0))
    out += b"".join(chunk(name, payload) for name, payload in before)
    if color_type == 3:
        out += chunk(b"PLTE", bytes((i * 37 + k * 91) & 0xFF for i in range(1 << depth) for k in range(3)))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    if data is None:
        data = zlib.compress(rows(width, height, color_type, depth, interlaced, seed), 9)
    step = -(-len(data) // pieces)
    for i in range(pieces):
        out += chunk(b"IDAT", data[i * step:(i + 1) * step], idat_crc if i == pieces // 2 else None)
    out += b"".join(chunk(name, payload) for name, payload in after)
    return out + chunk(b"IEND", b"")

def icc_profile(size):
    profile = bytearray((i * 131 + i // 251) & 0xFF for i in range(size))
    profile[0:4] = struct.pack(">I", size)
    profile[8:24] = struct.pack(">I", 0x02100000) + b"mntrRGB XYZ "
    profile[36:40] = b"acsp"
    profile[64:80] = struct.pack(">I", 0) + bytes((0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D))
    profile[128:132] = struct.pack(">I", 0)
    return bytes(profile)

def frame_control(sequence, width, height):
    return struct.pack(">IIIIIHHBB", sequence, width, height, 0, 0, 1, 10, 0, 0)

seeds = {}
seeds["decoded-grey-1bit.png"] = png(23, 17, 0, 1)
seeds["decoded-grey-16bit-trns.png"] = png(19, 11, 0, 16, trns=b"\x12\x34")
seeds["decoded-grey-alpha-8bit.png"] = png(21, 13, 4, 8)
seeds["decoded-rgb-8bit.png"] = png(24, 16, 2, 8)
seeds["decoded-rgb-16bit-trns.png"] = png(17, 9, 2, 16, trns=b"\x10\x20\x30\x40\x50\x60")
seeds["decoded-rgba-16bit.png"] = png(15, 14, 6, 16)
seeds["decoded-palette-4bit-trns.png"] = png(25, 12, 3, 4, trns=bytes(range(0, 256, 37)))
seeds["decoded-palette-8bit.png"] = png(20, 20, 3, 8)
seeds["decoded-interlaced-rgba-8bit.png"] = png(29, 23, 6, 8, interlaced=True)
seeds["decoded-interlaced-grey-2bit.png"] = png(13, 19, 0, 2, interlaced=True)
seeds["decoded-interlaced-palette-1bit-3x2.png"] = png(3, 2, 3, 1, interlaced=True)
seeds["decoded-three-idat-chunks.png"] = png(30, 20, 2, 8, pieces=3)
seeds["decoded-apng.png"] = png(16, 12, 2, 8, before=((b"acTL", struct.pack(">II", 2, 0)),
                                                       (b"fcTL", frame_control(0, 16, 12))),
                                after=((b"fcTL", frame_control(1, 8, 8)),
                                       (b"fdAT", struct.pack(">I", 2) + zlib.compress(rows(8, 8, 2, 8)))))
seeds["decoded-colour-and-text-chunks.png"] = png(
    18, 10, 2, 8, before=((b"gAMA", struct.pack(">I", 55556)), (b"sRGB", b"\0"),
                          (b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)),
                          (b"tEXt", b"Comment\0a text"), (b"zTXt", b"Title\0\0" + zlib.compress(b"a title"))))
# Asked for the profile by the byte after IEND.
seeds["decoded-iccp.png"] = png(20, 15, 2, 8, before=((b"iCCP", b"icc\0\0" + zlib.compress(icc_profile(400))),)) + b"\x83"

whole = png(64, 40, 2, 8, pieces=3)
seeds["damaged-cut-in-the-image-data.png"] = whole[:len(whole) * 3 // 5]
interlaced = png(48, 40, 6, 8, interlaced=True)
seeds["damaged-interlaced-cut-in-the-last-pass.png"] = interlaced[:len(interlaced) * 4 // 5]
seeds["damaged-idat-crc.png"] = png(40, 30, 2, 8, pieces=3, idat_crc=0x12345678)
seeds["damaged-fewer-rows-than-claimed.png"] = png(30, 60, 0, 8, data=zlib.compress(rows(30, 20, 0, 8)))
stream = bytearray(zlib.compress(rows(40, 30, 2, 8, seed=5), 6))
stream[len(stream) // 2] ^= 0x55
seeds["damaged-corrupt-deflate-data.png"] = png(40, 30, 2, 8, data=bytes(stream))

# Claims the bytes cannot hold: 30000 x 30000 (above 2^26 pixels), and 5000 x 5000 grey kept
# whole by the sink (75 MB, above 64 MiB); below both, 2000 x 2000 is decoded only by others.
seeds["refused-claims-30000x30000.png"] = png(30000, 30000, 2, 8, data=zlib.compress(rows(30000, 1, 2, 8, zeros=True), 9))
seeds["refused-5000x5000-kept-whole.png"] = png(5000, 5000, 0, 1,
                                                data=zlib.compress(rows(5000, 2, 0, 1, zeros=True), 9)) + b"\x80"
seeds["large-claims-2000x2000.png"] = png(2000, 2000, 0, 1, data=zlib.compress(rows(2000, 2, 0, 1, zeros=True), 9))
seeds["large-whole-1100x1000.png"] = png(1100, 1000, 0, 1, data=zlib.compress(rows(1100, 1000, 0, 1, zeros=True), 9))

good = png(9, 7, 3, 8)
no_palette = bytearray(good)
seeds["unreadable-text.txt"] = b"not a picture\n"
seeds["unreadable-cut-inside-ihdr.png"] = good[:20]
seeds["unreadable-ihdr-crc.png"] = good[:29] + b"\0\0\0\0" + good[33:]
seeds["unreadable-no-image-data.png"] = good[:33] + chunk(b"IEND", b"")
seeds["unreadable-palette-without-plte.png"] = good[:33] + good[33 + 12 + 768:]
seeds["unreadable-wider-than-1048576.png"] = png(1048577, 1, 0, 1, data=zlib.compress(rows(1048577, 1, 0, 1, zeros=True)))
seeds["unreadable-rgb-of-4-bits.png"] = png(8, 8, 2, 4, data=zlib.compress(bytes(8 * 13)))

shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
for name, data in seeds.items():
    open(os.path.join(folder, name), "wb").write(data)
print(f"png: {len(seeds)} seeds")
PY

# ---- webp: the WebP reader, seeds made by cwebp and webpmux from pictures written here ----
python3 - "$work" <<'PY'
import sys
d = sys.argv[1]
def pam(name, w, h, alpha):
    data = bytearray()
    for y in range(h):
        for x in range(w):
            data += bytes(((x * 255) // (w - 1), (y * 255) // (h - 1), (x * y * 7) % 256))
            if alpha:
                data.append(0 if y % 7 == 3 else 255 if x % 5 == 0 else (x * 11 + y * 29) % 256)
    depth, kind = (4, b"RGB_ALPHA") if alpha else (3, b"RGB")
    open(f"{d}/{name}", "wb").write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n"
                                     % (w, h, depth, kind) + data)
pam("w.pam", 37, 29, False)
pam("wa.pam", 37, 29, True)
pam("frame.pam", 20, 14, True)
pam("tall.pam", 64, 96, False)
PY
cw() { cwebp -quiet "${@:3}" "$work/$2" -o "$work/$1"; }
cw lossy.webp w.pam -q 80
cw lossy-alpha.webp wa.pam -q 80 -alpha_q 60
cw lossy-alpha-raw.webp wa.pam -q 50 -alpha_method 0 -alpha_filter none
cw lossless.webp w.pam -lossless
cw lossless-alpha.webp wa.pam -lossless -exact
cw frame.webp frame.pam -q 70
cw tall.webp tall.pam -q 90
webpmux -set icc "$work/profile.icc" "$work/lossy.webp" -o "$work/icc.webp" >/dev/null
webpmux -frame "$work/frame.webp" +100+10+6 -frame "$work/lossless.webp" +100 -o "$work/animation.webp" >/dev/null

python3 - "$work" "$here/corpus/webp" <<'PY'
import os, shutil, struct, sys
work, folder = sys.argv[1], sys.argv[2]
def webp(name):
    return open(os.path.join(work, name), "rb").read()
def with_riff_size(data):
    return data[:4] + struct.pack("<I", len(data) - 8) + data[8:]
def chunks(data):
    at = 12
    while at + 8 <= len(data):
        size = struct.unpack("<I", data[at + 4:at + 8])[0]
        yield data[at:at + 4], at, size
        at += 8 + size + (size & 1)
def first_frame_only(data):
    anmf = [at + 8 + size + (size & 1) for tag, at, size in chunks(data) if tag == b"ANMF"][0]
    return with_riff_size(data[:anmf])
def vp8_claiming(data, width, height):
    return data[:26] + struct.pack("<HH", width, height) + data[30:]

seeds = {}
for name in ("lossy", "lossy-alpha", "lossy-alpha-raw", "lossless", "lossless-alpha", "icc", "animation"):
    seeds[f"decoded-{name}.webp"] = webp(f"{name}.webp")
seeds["decoded-animation-of-one-frame.webp"] = first_frame_only(webp("animation.webp"))
tall = webp("tall.webp")
seeds["damaged-cut-in-the-rows.webp"] = tall[:len(tall) * 3 // 4]
seeds["failed-cut-in-the-first-rows.webp"] = tall[:60]
lossless = webp("lossless.webp")
seeds["failed-garbled-bitstream.webp"] = lossless[:40] + bytes(i * 151 % 256 for i in range(40, len(lossless)))
seeds["unopened-riff-header-only.webp"] = lossless[:12]
seeds["unopened-unknown-first-chunk.webp"] = lossless[:12] + b"JUNK" + lossless[16:]
seeds["unopened-vp8x-of-the-wrong-size.webp"] = webp("lossy-alpha.webp")[:16] + b"\x0c" + webp("lossy-alpha.webp")[17:]
# 16383 x 16383 from a few hundred bytes: refused for its claim; 1100 x 1000 passes the claim and is
# only opened here.
seeds["refused-claims-16383x16383.webp"] = vp8_claiming(webp("lossy.webp"), 16383, 16383)
seeds["toolarge-claims-1100x1000.webp"] = vp8_claiming(webp("lossy.webp"), 1100, 1000)
seeds["notwebp-text.txt"] = b"RIFF is not enough\n"

shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
for name, data in seeds.items():
    open(os.path.join(folder, name), "wb").write(data)
print(f"webp: {len(seeds)} seeds")
PY

# ---- heif: HEIF and AVIF files (picture/heifsource.h) ----
# heif-enc encodes a truecolour PNG that pamtopng writes (a palette PNG would make it code a grey
# picture, which aom cannot); a few lines over libheif's encoder add what heif-enc has no option
# for (rotation and mirroring boxes, a colour profile); Python edits the boxes of the results. The
# seeds stay small: libheif and its codecs are not instrumented, and every input decodes in full.
heif="$work/heif"
mkdir -p "$heif"
python3 - "$heif" <<'PY'
import sys, math
d = sys.argv[1]
def pam(name, w, h, alpha, flat=False):
    data = bytearray()
    for y in range(h):
        for x in range(w):
            if flat:
                data += bytes((120, 130, 140))
            else:
                data += bytes(((x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, 1), int(128 + 100 * math.sin(x * y / 40.0))))
            if alpha:
                data += bytes(((x * 7 + y * 3) & 0xFF,))
    kind, depth = ("RGB_ALPHA", 4) if alpha else ("RGB", 3)
    header = f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH {depth}\nMAXVAL 255\nTUPLTYPE {kind}\nENDHDR\n".encode()
    open(f"{d}/{name}.pam", "wb").write(header + data)
pam("p", 37, 29, False)
pam("a", 37, 29, True)
pam("q", 21, 13, False)
pam("flat", 2048, 2048, False, flat=True)
pam("flatter", 1100, 1000, False, flat=True)
PY
for p in p a q flat flatter; do pamtopng "$heif/$p.pam" >"$heif/$p.png"; done
he() { heif-enc "${@:3}" -o "$heif/$1" "$heif/$2.png" >/dev/null; }
he heic.heic p -q 50
he heic-alpha.heic a -q 50
he heic-lossless.heic p -L -p chroma=444 --matrix_coefficients=0
he avif.avif p -q 50
he avif-alpha.avif a -q 50
he flat.avif flat -q 0
he flatter.avif flatter -q 0
he grid.heic q -q 30
heif-enc -q 40 -o "$heif/two.heic" "$heif/q.png" "$heif/p.png" >/dev/null

cat >"$heif/turned.cpp" <<'CPP'
#include <cstdlib>
#include <vector>
#include <libheif/heif.h>
// turned OUT ORIENTATION PROFILE(0/1): a 19 x 11 HEIC through libheif's encoder, with the boxes
// for an orientation and, when asked, a colour profile.
int main(int, char** argv)
{
    const int w = 19, h = 11;
    heif_image* image;
    heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
    int stride;
    uint8_t* p = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p[y * stride + 3 * x] = x * 13; p[y * stride + 3 * x + 1] = y * 23; p[y * stride + 3 * x + 2] = (x ^ y) * 11;
        }
    if (argv[3][0] == '1') {
        std::vector<uint8_t> profile(300);
        for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 131);
        heif_image_set_raw_color_profile(image, "prof", profile.data(), profile.size());
    }
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 40);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(std::atoi(argv[2]));
    if (heif_context_encode_image(context, image, encoder, options, nullptr).code != 0) return 1;
    return heif_context_write_to_file(context, argv[1]).code != 0;
}
CPP
g++ -O1 -o "$heif/turned" "$heif/turned.cpp" $(pkg-config --cflags --libs libheif)
"$heif/turned" "$heif/rotated.heic" 6 0
"$heif/turned" "$heif/mirrored.heic" 2 0
"$heif/turned" "$heif/transposed.heic" 5 0
"$heif/turned" "$heif/profile.heic" 1 1

python3 - "$heif" "$here/corpus" <<'PY'
import os, shutil, struct, sys
work, corpus = sys.argv[1], sys.argv[2]
def read(name):
    return bytearray(open(os.path.join(work, name), "rb").read())

# The contents of every box of a type in the meta box, in file order.
def contents(data, kind):
    found = []
    def walk(at, end):
        while at + 8 <= end:
            size = struct.unpack(">I", data[at:at + 4])[0]
            name = bytes(data[at + 4:at + 8])
            if size < 8 or at + size > end:
                return
            if name == kind:
                found.append(at + 8)
            if name == b"meta":
                walk(at + 12, at + size)
            if name in (b"iprp", b"ipco"):
                walk(at + 8, at + size)
            at += size
    walk(0, len(data))
    return found

def stated(data, width, height, which=None):
    data = bytearray(data)
    for i, at in enumerate(contents(data, b"ispe")):
        if which is None or i == which:
            data[at + 4:at + 12] = struct.pack(">II", width, height)
    return bytes(data)

def canvas(data, width, height):
    data = bytearray(data)
    at = contents(data, b"idat")[0]
    data[at + 4:at + 8] = struct.pack(">HH", width, height)
    return bytes(data)

def grid_of_itself(data):
    data = bytearray(data)
    dimg = contents(data, b"iref")[0] + 4
    assert data[dimg + 4:dimg + 8] == b"dimg"
    data[dimg + 12:dimg + 14] = data[dimg + 8:dimg + 10]
    return bytes(data)

seeds = {}
for name in ("heic.heic", "heic-alpha.heic", "heic-lossless.heic", "avif.avif", "avif-alpha.avif", "grid.heic",
             "two.heic", "rotated.heic", "mirrored.heic", "transposed.heic", "profile.heic"):
    seeds[f"decoded-{name}"] = read(name)
grid = read("grid.heic")
heic = read("heic.heic")
seeds["notheif-text.txt"] = b"not a picture\n"
seeds["openfailed-cut-in-the-data.heic"] = heic[:len(heic) * 2 // 3]
seeds["openfailed-cut-in-the-meta-box.avif"] = read("avif.avif")[:200]
seeds["openfailed-grid-of-itself.heic"] = grid_of_itself(grid)
seeds["refused-claims-30000x30000.avif"] = stated(read("avif.avif"), 30000, 30000)
seeds["refused-grid-canvas-60000x60000.heic"] = canvas(grid, 60000, 60000)
# Within libheif's own limit on each side, which would make the canvas: 1.5 GB from 548 bytes.
seeds["refused-grid-canvas-16000x16000.heic"] = canvas(grid, 16000, 16000)
seeds["refused-tile-claims-60000x60000.heic"] = stated(grid, 60000, 60000, 0)
# A flat 2048 x 2048 picture in a few hundred bytes: its coding describes it, but its decode would
# take more than 64 KiB for each of its bytes.
seeds["refused-flat-2048x2048.avif"] = read("flat.avif")
# A flat 1100 x 1000 picture: its decode stays within 64 MiB, but it is only opened here.
seeds["toolarge-flat-1100x1000.avif"] = read("flatter.avif")
# A canvas one column wider than the grid's stated size: libheif decodes a picture of another size.
seeds["decodefailed-canvas-wider-than-stated.heic"] = canvas(grid, 22, 13)

folder = os.path.join(corpus, "heif")
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
for name, data in seeds.items():
    open(os.path.join(folder, name), "wb").write(data)
print(f"heif: {len(seeds)} seeds")
PY
