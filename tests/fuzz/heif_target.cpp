// The HEIF and AVIF reader over arbitrary bytes as a file: the boxes' survey (ReadHeifLayout), the
// opening through libheif (OpenPicture, reading the profile) and the decode into a sink that checks
// what it is handed: Begin once with the opened size, then every row once, top first. Failures the
// reader reports (a refused claim, libheif's refusal) are expected outcomes; anything else (a
// crash, a sanitizer report, another exception, rows out of order) is a fault. libheif and its
// codecs are not instrumented: their faults show only as crashes.
#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fuzztarget.h"
#include "jpeg/filekind.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "memoryfile.h"
#include "picture/filewindow.h"
#include "picture/heiflayout.h"
#include "picture/openedfile.h"
#include "picture/openpicture.h"

namespace {

enum class HeifEnd { NotHeif, Refused, OpenFailed, TooLarge, DecodeFailed, Decoded };

// Pictures whose decode makes more than this are only opened: the fuzzer looks for faults in the
// code, not for the memory and time that a large picture honestly needs (the tests do that).
constexpr uint64_t kFuzzMaxPixels = 1u << 20;
constexpr uint64_t kFuzzMaxMemory = uint64_t{256} << 20;

// Checks the order of what a decode hands over.
class CheckingSink final : public JpegRowSink {
public:
    CheckingSink(int32_t width, int32_t height) : width_(width), height_(height) {}

    void Begin(int32_t width, int32_t height) override {
        if (began_) FuzzFault("Begin twice");
        if (width != width_ || height != height_) FuzzFault("Begin with another size than the opening's");
        began_ = true;
        row_.assign(static_cast<std::size_t>(width) * 3u + 1u, 0xA5);
    }
    uint8_t* RowBuffer(int32_t row) override {
        if (!began_ || row != rows_) FuzzFault("a row buffer out of order");
        return row_.data();
    }
    void RowDone(int32_t row) override {
        if (row != rows_) FuzzFault("a row done out of order");
        if (row_.back() != 0xA5) FuzzFault("a row written past its width");
        ++rows_;
    }

    bool Began() const { return began_; }
    int32_t Rows() const { return rows_; }

private:
    int32_t width_, height_;
    bool began_ = false;
    int32_t rows_ = 0;
    std::vector<uint8_t> row_;
};

// What the boxes claim, read as the opening reads them.
HeifLayout LayoutOf(const MemoryFile& file, std::size_t size, FileKind kind) {
    const int fd = ::open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FuzzFault("the memory file cannot be opened again");
    const OpenedFile opened(fd, size);
    FileWindow window(opened);
    return ReadHeifLayout(window, kind);
}

HeifEnd RunHeif(const uint8_t* data, std::size_t size) {
    // OpenPicture tells the kind from the first 512 bytes.
    const FileKind kind = SniffFileKind(data, std::min<std::size_t>(size, 512));
    if (kind != FileKind::Heif && kind != FileKind::Avif) return HeifEnd::NotHeif;
    const MemoryFile file(data, size);
    std::unique_ptr<PictureSource> source;
    try {
        source = OpenPicture(file.Path(), {.readOrientation = true, .readIccProfile = true});
    } catch (const JpegFailure& failure) {
        const FailureFacts& facts = failure.Facts();
        if (facts.cause == FailureFacts::Cause::ClaimTooLarge) return HeifEnd::Refused;
        if (facts.cause != FailureFacts::Cause::PictureLibrary || facts.kind != kind)
            FuzzFault(std::string("the opening failed otherwise than the reader fails: ") + failure.what());
        return HeifEnd::OpenFailed;
    }
    const int32_t width = source->Width(), height = source->Height();
    if (width < 1 || height < 1) FuzzFault("an opened picture without a size");
    if (source->Orientation() != 1 || source->Progressive()) FuzzFault("an orientation or progression of a HEIF");
    if (source->IccProfile().size() > size) FuzzFault("a profile larger than the file");
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (source->DecodeMemory() < pixels * 6) FuzzFault("a decode memory below the picture's planes");

    // The opening read the same boxes: its survey gives the same figures and throws nothing now.
    const HeifLayout layout = LayoutOf(file, size, kind);
    if (!layout.found) FuzzFault("an opened file whose boxes name no primary image");
    if (layout.decodedPixels > kFuzzMaxPixels || source->DecodeMemory() > kFuzzMaxMemory) return HeifEnd::TooLarge;

    CheckingSink sink(width, height);
    try {
        if (source->DecodeRows(sink)) FuzzFault("a HEIF decode reported damage");
    } catch (const JpegFailure& failure) {
        // libheif decodes the whole picture before the first row: nothing fails after Begin.
        if (sink.Began()) FuzzFault("a decode failed after its first row");
        if (failure.Facts().cause != FailureFacts::Cause::PictureLibrary)
            FuzzFault(std::string("the decode failed otherwise than the reader fails: ") + failure.what());
        return HeifEnd::DecodeFailed;
    }
    if (!sink.Began() || sink.Rows() != height) FuzzFault("a decode that handed over another number of rows");
    return HeifEnd::Decoded;
}

int Run(const uint8_t* data, std::size_t size) { return static_cast<int>(RunHeif(data, size)); }

}  // namespace

const FuzzTarget kFuzzTarget{"heif", Run, {"notheif", "refused", "openfailed", "toolarge", "decodefailed", "decoded"}};
