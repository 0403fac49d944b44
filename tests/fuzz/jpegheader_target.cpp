// The loads from a file (TJPEGImage::LoadJpegHeader and LoadJpegFile, which read it up to its
// first scan through JpegFileSource, passing over skipped segments unread) against the parse of
// the same bytes in memory (LoadJpegData): the same size and progressive flag, or the same
// failure with the same text, code, libjpeg's words and the same kind of file named (told from
// the file by position, or from the bytes in memory).
#include <string>
#include <vector>

#include "fuzztarget.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "memoryfile.h"

namespace {

enum Outcome { Parsed, Empty, Failed };

struct LoadResult {
    bool failed = false;
    std::string text;
    int code = -1;
    std::string words;                          // libjpeg's, for the failure
    FileKind kind = FileKind::JpegWithPicture;  // what the failure says the file is
    int32_t width = 0, height = 0;
    bool progressive = false;
    bool keptData = false;

    bool SameAs(const LoadResult& o) const {
        return failed == o.failed && text == o.text && code == o.code && width == o.width && height == o.height &&
               progressive == o.progressive;
    }
};

template <class Load>
LoadResult Loaded(Load load) {
    TJPEGImage image;
    LoadResult r;
    try {
        load(image);
    } catch (const JpegFailure& failure) {
        r.failed = true;
        r.text = failure.what();
        r.code = failure.MessageCode();
        r.words = failure.Facts().words;
        r.kind = failure.Facts().kind;
    }
    r.width = image.Width();
    r.height = image.Height();
    r.progressive = image.Progressive();
    r.keptData = !image.FileData().empty();
    return r;
}

int Run(const uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    const LoadResult whole = Loaded([&](TJPEGImage& i) { i.LoadJpegData(std::vector<uint8_t>(data, data + size)); });
    const LoadResult read = Loaded([&](TJPEGImage& i) { i.LoadJpegFile(file.Path()); });
    const LoadResult header = Loaded([&](TJPEGImage& i) { i.LoadJpegHeader(file.Path()); });

    if (!read.SameAs(whole) || read.words != whole.words || read.kind != whole.kind)
        FuzzFault("LoadJpegFile and LoadJpegData disagree: \"" + read.text + "\" / \"" + whole.text + "\"");
    if (!header.SameAs(whole))
        FuzzFault("LoadJpegHeader and LoadJpegData disagree: \"" + header.text + "\" " + std::to_string(header.width) +
                  "x" + std::to_string(header.height) + " / \"" + whole.text + "\" " + std::to_string(whole.width) +
                  "x" + std::to_string(whole.height));
    if (header.words != whole.words || header.kind != whole.kind)
        FuzzFault("the header reader's libjpeg words or file kind are not the whole parse's");
    if (header.keptData) FuzzFault("LoadJpegHeader kept file data");
    if (whole.failed && (whole.width != 0 || whole.height != 0)) FuzzFault("a failed load left a size");
    if (whole.failed) return Failed;
    return size == 0 ? Empty : Parsed;
}

}  // namespace

const FuzzTarget kFuzzTarget{"jpegheader", Run, {"parsed", "empty", "failed"}};
