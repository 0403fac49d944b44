// The EXIF orientation: ExifOrientation (libexif) on the input as an APP1 payload; then the same
// payload as the APP1 segment of a small picture, whose load must read the same orientation and
// whose decode through OrientedRows, as a conversion with --auto-orient runs it, must give the
// stored picture turned upright pixel for pixel. The picture's size follows the input's length, so
// that every orientation meets pictures of one row, one column and odd sides.
#include <string>
#include <vector>

#include "convert/orientedrows.h"
#include "fuzztarget.h"
#include "jpeg/exiforientation.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "tests/support/jpegoracle.h"

namespace {

// The most an APP1 segment holds: its length field counts itself.
constexpr std::size_t kSegmentPayloadLimit = 0xFFFF - 2;

// Keeps the decoded rows as words 0x00RRGGBB, top row first.
class Gathered final : public JpegRowSink {
public:
    void Begin(int32_t width, int32_t height) override {
        width_ = width;
        height_ = height;
        words_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        row_.assign(static_cast<std::size_t>(width) * 3u, 0);
    }
    uint8_t* RowBuffer(int32_t) override { return row_.data(); }
    void RowDone(int32_t row) override {
        if (row < 0 || row >= height_) FuzzFault("a row outside the picture");
        for (int32_t x = 0; x < width_; ++x)
            words_[static_cast<std::size_t>(row) * width_ + x] =
                (uint32_t{row_[3 * x]} << 16) | (uint32_t{row_[3 * x + 1]} << 8) | row_[3 * x + 2];
        ++rows_;
    }

    int32_t width_ = 0, height_ = 0, rows_ = 0;
    std::vector<uint32_t> words_;

private:
    std::vector<uint8_t> row_;
};

int Run(const uint8_t* data, std::size_t size) {
    const int orientation = ExifOrientation(data, size);
    if (orientation < 1 || orientation > 8) FuzzFault("ExifOrientation outside 1 to 8");
    if (size > kSegmentPayloadLimit) {
        if (orientation != 1) FuzzFault("an orientation from more than one segment holds");
        return 0;
    }

    const int32_t width = 1 + static_cast<int32_t>(size % 9), height = 1 + static_cast<int32_t>(size / 9 % 7);
    const std::vector<uint8_t> picture = SmallJpeg(width, height, size % 2 != 0);
    std::vector<uint8_t> jpeg(picture.begin(), picture.begin() + 2);
    const std::size_t length = size + 2;
    jpeg.insert(jpeg.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    jpeg.insert(jpeg.end(), data, data + size);
    jpeg.insert(jpeg.end(), picture.begin() + 2, picture.end());

    TJPEGImage image;
    image.SetReadOrientation(true);
    try {
        image.LoadJpegData(jpeg);
    } catch (const JpegFailure& failure) {
        FuzzFault(std::string("an APP1 segment made the picture unreadable: ") + failure.what());
    }
    if (image.Orientation() != orientation) FuzzFault("the load reads another orientation than ExifOrientation");

    Gathered stored;
    (void)image.DecodeJpegRows(stored);
    if (stored.width_ != width || stored.height_ != height || stored.rows_ != height)
        FuzzFault("the stored picture decodes to another size");
    int uprightWidth = width, uprightHeight = height;
    const std::vector<uint32_t> expected = Upright(stored.words_, &uprightWidth, &uprightHeight, orientation);

    Gathered turned;
    if (orientation == 1) {
        (void)image.DecodeJpegRows(turned);
    } else {
        OrientedRows upright(orientation, turned);
        (void)image.DecodeJpegRows(upright);
        upright.Flush();
    }
    if (turned.width_ != uprightWidth || turned.height_ != uprightHeight || turned.rows_ != uprightHeight)
        FuzzFault("OrientedRows gives another size than the upright picture");
    if (turned.words_ != expected) FuzzFault("OrientedRows gives other pixels than the upright picture");
    return orientation - 1;
}

}  // namespace

const FuzzTarget kFuzzTarget{"exif",
                             Run,
                             {"orientation1", "orientation2", "orientation3", "orientation4", "orientation5",
                              "orientation6", "orientation7", "orientation8"}};
