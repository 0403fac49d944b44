// The Create command into a folder whose names compare without letter case (exFAT through FUSE,
// as a memory card is mounted): an output spelt otherwise than a listed photo is that photo, gets
// the save-failure box and leaves the photo whole. The file system is mounted for the test, as
// root only.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "jpeg/convertmessages.h"
#include "tests/support/dragdrop.h"
#include "tests/support/exfatmount.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/mainwindowtest.h"
#include "tests/support/testfiles.h"

namespace {

class CreateCaseFoldTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (!mount_.Missing().empty()) GTEST_SKIP() << "no exFAT folder through FUSE: " << mount_.Missing();
    }

    ExfatMount mount_;
};

// X.jpg and IMG1.JPG dropped, in that order, with the prefix "img" from 1 into the same folder:
// X.jpg's output img1.jpg is IMG1.JPG on this file system, so it is refused with the box naming
// the output, and IMG1.JPG keeps every byte.
TEST_F(CreateCaseFoldTest, AnOutputSpeltOtherwiseThanAListedPhotoLeavesThePhoto) {
    const std::string x = Cjpeg(mount_.Path("X.jpg"), TestPicture(40, 30, 1), "-quality 90");
    const std::string photo = Cjpeg(mount_.Path("IMG1.JPG"), TestPicture(30, 40, 2), "-quality 90");
    const std::vector<uint8_t> before = ReadBytes(photo);

    auto form = OpenWindow();
    TypeInto(form->Edit5, QString::fromStdString(mount_.Dir() + "/"));
    TypeInto(form->Edit3, "img");
    TypeInto(form->Edit4, "1");
    ASSERT_TRUE(DropFiles(form.get(), {x, photo}));
    ASSERT_EQ(form->GridRows, 3);
    Click(form->SpeedButton1);

    const std::vector<QString> expected = {
        QString::fromStdString(mount_.Path("img1.jpg")) + QString::fromUtf8(kSaveFailedSuffix),
        QString::fromUtf8("800*600ピクセルで保存しました")};
    EXPECT_EQ(shell.boxes, expected);
    // Read as the file system holds it, not through the names the kernel still keeps.
    form.reset();
    ASSERT_TRUE(mount_.Remount()) << mount_.Missing();
    const std::vector<std::string> names = Listing(mount_.Dir());
    EXPECT_NE(std::find(names.begin(), names.end(), "IMG1.JPG"), names.end()) << "IMG1.JPG is no longer listed";
    EXPECT_TRUE(ReadText(photo) == std::string(before.begin(), before.end())) << "IMG1.JPG was written over";
}

}  // namespace
