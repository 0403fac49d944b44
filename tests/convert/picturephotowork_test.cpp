// PicturePhotoWork: a job whose size follows the photo (PhotoJob::sizeFor) gets it once the header is
// read, from the upright sides, and both the memory need and the conversion use it.
#include "convert/picturephotowork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convertfile.h"
#include "jpeg/jpegimage.h"
#include "tests/support/conversionoracle.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

// A photo stored 120x40 asks for its size with its upright sides (40x120 under orientation 6 with
// the orientation read, 120x40 otherwise); the memory need is the estimate at the size it gets, not
// at the box, and the stream is the oracle's at that size.
TEST(PicturePhotoWork, SizeForDecidesTheSizeOnceTheHeaderIsRead) {
    TempDir dir;
    const std::vector<uint8_t> stored = ReadBytes(Cjpeg(dir, "stored.jpg", TestPicture(120, 40, 7), "-quality 90"));
    const std::string source = dir.Path("turned.jpg");
    WriteBytes(source, WithExifOrientation(stored, 6));
    const struct {
        bool autoOrient;
        PhotoSize asked;
        int orientation;
    } cases[] = {
        {true, {40, 120}, 6},
        {false, {120, 40}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoOrient);
        PhotoSize asked;
        PhotoJob job{source, dir.Path("out.jpg"), 300, 300, 75, {c.autoOrient, false, false}};
        job.sizeFor = [&asked](PhotoSize upright) {
            asked = upright;
            return PhotoSize{upright.width / 4, upright.height / 4};
        };
        PicturePhotoWork work;
        std::unique_ptr<PhotoWork::Loaded> loaded;
        ASSERT_EQ(work.Load(job, loaded).status, ConvertStatus::Written);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(asked.width, c.asked.width);
        EXPECT_EQ(asked.height, c.asked.height);

        TJPEGImage image;
        ASSERT_EQ(LoadConversionSource(source, image, job.options).status, ConvertStatus::Written);
        const int32_t w = c.asked.width / 4, h = c.asked.height / 4;
        EXPECT_EQ(loaded->MemoryNeed(), ConversionMemoryEstimate(image, w, h));
        EXPECT_NE(loaded->MemoryNeed(), ConversionMemoryEstimate(image, 300, 300));

        std::vector<uint8_t> stream;
        ASSERT_EQ(loaded->Convert(stream, false).status, ConvertStatus::Written);
        EXPECT_EQ(stream, ExpectedConversion(dir, source, "", w, h, 75, "", c.orientation));
    }
}

// Without sizeFor the job's size is the output's, as the window asks it.
TEST(PicturePhotoWork, WithoutSizeForTheJobsSizeIsTheOutputs) {
    TempDir dir;
    const std::string source = Cjpeg(dir, "source.jpg", TestPicture(120, 40, 8), "-quality 90 -progressive");
    const PhotoJob job{source, dir.Path("out.jpg"), 33, 21, 80};
    PicturePhotoWork work;
    std::unique_ptr<PhotoWork::Loaded> loaded;
    ASSERT_EQ(work.Load(job, loaded).status, ConvertStatus::Written);
    TJPEGImage image;
    ASSERT_EQ(LoadConversionSource(source, image).status, ConvertStatus::Written);
    EXPECT_EQ(loaded->MemoryNeed(), ConversionMemoryEstimate(image, 33, 21));
    std::vector<uint8_t> stream;
    ASSERT_EQ(loaded->Convert(stream, true).status, ConvertStatus::Written);
    EXPECT_EQ(stream, ExpectedConversion(dir, source, "", 33, 21, 80, " -progressive"));
}
