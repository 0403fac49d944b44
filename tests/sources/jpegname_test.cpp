// The extension test on raw path bytes.
#include <gtest/gtest.h>

#include <string>

#include "sources/jpegname.h"

namespace {

struct NameCase {
    std::string path;
    bool accepted;
};

TEST(IsJpegName, JudgesTheLastFourBytesOnly) {
    const NameCase cases[] = {
        {"/home/u/a.jpg", true},
        {"/home/u/B.JPG", true},
        {"/home/u/c.Jpg", true},
        {"/home/u/d.jPg", true},
        {"/home/u/archive.tar.jpg", true},
        {".jpg", true},
        {"/home/u/x.jpg/", false},  // a trailing separator ends the name elsewhere
        {"/home/u/a.jpeg", false},
        {"/home/u/a.jpe", false},
        {"/home/u/a.jpg.bak", false},
        {"/home/u/ajpg", false},
        {"/home/u/a_jpg", false},
        {"/home/u/a.jpg ", false},
        {"jpg", false},
        {"", false},
        {"/home/u/a.png", false},
        // Only ASCII letters fold: full-width letters and Latin-1 bytes are not J, P, G.
        {"/home/u/a.\xEF\xBC\xAA\xEF\xBC\xB0\xEF\xBC\xA7", false},
        {"/home/u/a.jp\xC7", false},
        // Bytes that are not UTF-8 before the extension do not matter.
        {"/home/u/\xFF\xFE.JPG", true},
        {std::string("/home/u/a\0b.jpg", 15), true},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(IsJpegName(c.path), c.accepted) << c.path;
    }
}

}  // namespace
