#include "picture/openpicture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "jpeg/jpegfailure.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/tempdir.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A JPEG is read as a JPEG whatever its name says.
TEST(OpenPicture, JpegByContentUnderAnyName) {
    TempDir dir;
    MakeJpeg(dir.Path("photo.png"), 40, 30);
    const auto source = OpenPicture(dir.Path("photo.png"), {});
    EXPECT_EQ(source->Width(), 40);
    EXPECT_EQ(source->Height(), 30);
    EXPECT_TRUE(source->IccProfile().empty());
    EXPECT_EQ(source->Orientation(), 1);
}

// Files of no format read here keep the JPEG load's failure, which names what they are.
TEST(OpenPicture, OtherKindsFailNamingWhatTheyAre) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        FileKind kind;
    } cases[] = {
        {"a.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13), FileKind::Gif},
        {"a.tif", std::string("II*\0\x08\0\0\0", 8), FileKind::Tiff},
        {"a.txt", "hello, world\n", FileKind::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.Path(c.name), c.bytes);
        try {
            (void)OpenPicture(dir.Path(c.name), {});
            ADD_FAILURE() << "opened";
        } catch (const JpegFailure& e) {
            EXPECT_EQ(e.Facts().cause, FailureFacts::Cause::Libjpeg);
            EXPECT_EQ(e.Facts().kind, c.kind);
        }
    }
}

// What cannot be opened as a regular file fails as the JPEG load words it.
TEST(OpenPicture, MissingFileAndFolderFailAsOpenFailures) {
    TempDir dir;
    for (const std::string& path : {dir.Path("none.jpg"), dir.Path("")}) {
        try {
            (void)OpenPicture(path, {});
            ADD_FAILURE() << path << " opened";
        } catch (const JpegFailure& e) {
            EXPECT_EQ(e.Facts().cause, FailureFacts::Cause::CannotOpen) << path;
        }
    }
}

}  // namespace
