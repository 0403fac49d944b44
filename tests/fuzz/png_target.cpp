// PNG files through the PNG source (picture/pngsource.h) as a conversion opens and decodes them:
// the bytes as a file opened by their content, decoded into a sink that checks the size, the order
// and count of rows and the grey rest of a damage, then decoded again into buffers filled
// otherwise, which must give the same rows (every byte comes from the file or is grey), and, for a
// small picture, converted through the program's pipeline. The source's failures (JpegFailure) are
// outcomes: a file libpng refuses, a claim the bytes cannot hold; anything else is a fault.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/convertfile.h"
#include "fuzztarget.h"
#include "jpeg/filekind.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "memoryfile.h"
#include "picture/openpicture.h"

namespace {

enum Outcome { Unreadable, Large, Refused, Decoded, Damaged };

// Pictures above this many pixels are opened and checked against their bytes, but not decoded:
// the fuzzer looks for faults in the code, not for the time a large picture honestly takes.
constexpr uint64_t kFuzzMaxPixels = uint64_t{1} << 20;
// Pictures up to this many pixels are converted too.
constexpr uint64_t kConvertedPixels = uint64_t{1} << 16;

// Thrown by the sink's Begin for a picture above kFuzzMaxPixels.
struct TooLargeToDecode {};

// Checks what a decode gives and keeps a digest of its rows. Each row's buffer is filled with
// `fill` before the decoder gets it, so that a byte the decoder leaves unwritten shows as a
// difference between two decodes with different fills.
class CheckingSink final : public JpegRowSink {
public:
    CheckingSink(int32_t width, int32_t height, uint8_t fill, bool holdsPicture)
        : width_(width), height_(height), fill_(fill), holdsPicture_(holdsPicture) {}

    void Begin(int32_t width, int32_t height) override {
        if (begun) FuzzFault("Begin twice");
        begun = true;
        if (width != width_ || height != height_) FuzzFault("Begin with a size other than the header's");
        if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kFuzzMaxPixels) throw TooLargeToDecode{};
        row_.resize(static_cast<std::size_t>(width) * 3u);
    }
    uint8_t* RowBuffer(int32_t row) override {
        if (!begun || inRow_ || row != rows) FuzzFault("a row's buffer out of order");
        inRow_ = true;
        std::fill(row_.begin(), row_.end(), fill_);
        return row_.data();
    }
    void RowDone(int32_t row) override {
        if (!inRow_ || row != rows) FuzzFault("a row done out of order");
        inRow_ = false;
        ++rows;
        const bool grey = std::all_of(row_.begin(), row_.end(), [](uint8_t v) { return v == 128; });
        if (!grey) lastNotGrey = row;
        for (const uint8_t v : row_)
            digest = (digest ^ v) * 1099511628211u;
    }
    uint64_t HeldBytes(int32_t width, int32_t height) const override {
        return holdsPicture_ ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3u : 0u;
    }

    bool begun = false;
    int32_t rows = 0;
    int32_t lastNotGrey = -1;
    uint64_t digest = 14695981039346656037u;

private:
    int32_t width_, height_;
    uint8_t fill_;
    bool holdsPicture_;
    bool inRow_ = false;
    std::vector<uint8_t> row_;
};

struct Decode {
    Outcome outcome;
    std::optional<JpegDamage> damage = std::nullopt;
    uint64_t digest = 0;
};

Decode DecodeOnce(PictureSource& source, uint8_t fill, bool holdsPicture) {
    const int32_t w = source.Width(), h = source.Height();
    CheckingSink sink(w, h, fill, holdsPicture);
    std::optional<JpegDamage> damage;
    try {
        damage = source.DecodeRows(sink);
    } catch (const TooLargeToDecode&) {
        return {Large};
    } catch (const JpegFailure& failure) {
        if (failure.Facts().cause != FailureFacts::Cause::ClaimTooLarge)
            FuzzFault("a decode failed after its opening: " + Printable(failure.what()));
        if (sink.begun) FuzzFault("a claim refused after the decode began");
        return {Refused};
    }
    if (sink.rows != h) FuzzFault("a decode gave " + std::to_string(sink.rows) + " of " + std::to_string(h) + " rows");
    if (damage) {
        if (damage->kind != FileKind::Png || damage->code != 0) FuzzFault("a damage of another kind");
        if (damage->firstRow < 0 || damage->firstRow >= h) FuzzFault("a damage outside the picture");
        if (sink.lastNotGrey >= damage->firstRow) FuzzFault("a row below the damage is not grey");
        if (damage->libraryMessage.empty()) FuzzFault("a damage without libpng's words");
    }
    return {damage ? Damaged : Decoded, damage, sink.digest};
}

// The conversion as the program runs it, on one thread: the same damage, and a stream of the
// target's size.
void Convert(PictureSource& source, const std::optional<JpegDamage>& damage, uint8_t knob) {
    const int32_t w = 1 + knob % 13, h = 1 + knob / 16 % 11;
    ConversionOptions options;
    options.anyFormat = true;
    std::vector<uint8_t> stream;
    const ConvertResult r = EncodeConversion(source, w, h, 80, stream, ThreadStarter{}, options);
    if (r.status != ConvertStatus::Written) FuzzFault("a conversion failed where its decode did not: " + r.detail);
    if (r.damage.has_value() != damage.has_value() || (damage && r.damage->firstRow != damage->firstRow))
        FuzzFault("the conversion's damage differs from the decode's");
    TJPEGImage back;
    try {
        back.LoadJpegData(stream);
    } catch (const JpegFailure&) {
        FuzzFault("the converted stream does not parse");
    }
    if (back.Width() != w || back.Height() != h) FuzzFault("the converted stream has another size");
}

int Run(const uint8_t* data, std::size_t size) {
    // Another format's bytes go to another reader: the JPEG targets read them.
    if (SniffFileKind(data, size) != FileKind::Png) return Unreadable;
    // The last byte chooses the options, so that one input keeps its meaning while the fuzzer
    // mutates the rest; a file ending in IEND's CRC (AE 42 60 82) chooses none.
    const uint8_t knob = static_cast<uint8_t>(data[size - 1] ^ 0x82);
    const bool readIcc = (knob & 1) != 0, holdsPicture = (knob & 2) != 0;

    const MemoryFile file(data, size);
    std::unique_ptr<PictureSource> source;
    try {
        source = OpenPicture(file.Path(), {.readIccProfile = readIcc});
    } catch (const JpegFailure& failure) {
        if (failure.Facts().kind != FileKind::Png) FuzzFault("a PNG's failure names another kind of file");
        return Unreadable;
    }
    const int32_t w = source->Width(), h = source->Height();
    if (w < 1 || h < 1 || w > (1 << 20) || h > (1 << 20)) FuzzFault("a size outside 1 to 2^20");
    if (source->Orientation() != 1 || source->Progressive()) FuzzFault("a PNG with an orientation or scans");
    if (!readIcc && !source->IccProfile().empty()) FuzzFault("a profile read without being asked for");
    if (source->IccProfile().size() > 255u * 65519u) FuzzFault("a profile larger than a JPEG can carry");
    if (source->DecodeMemory() < static_cast<uint64_t>(w) * 2u) FuzzFault("a decode memory below libpng's rows");

    const Decode first = DecodeOnce(*source, 0x00, holdsPicture);
    if (first.outcome == Large || first.outcome == Refused) return first.outcome;
    const Decode second = DecodeOnce(*source, 0xFF, holdsPicture);
    if (second.outcome != first.outcome || second.digest != first.digest) FuzzFault("a second decode gives other rows");
    if (first.damage && (second.damage->firstRow != first.damage->firstRow ||
                         second.damage->libraryMessage != first.damage->libraryMessage))
        FuzzFault("a second decode gives another damage");
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= kConvertedPixels) Convert(*source, first.damage, knob);
    return first.outcome;
}

}  // namespace

const FuzzTarget kFuzzTarget{"png", Run, {"unreadable", "large", "refused", "decoded", "damaged"}};
