// FoldedName: names as a file system that ignores letter case compares them.
#include "convert/foldedname.h"

#include <gtest/gtest.h>

#include <string>

TEST(FoldedName, LowersEveryLetterAndKeepsEveryOtherByte) {
    const struct {
        const char* name;
        const char* folded;
    } cases[] = {
        {"IMG1.JPG", "img1.jpg"},
        {"img1.jpg", "img1.jpg"},
        {"Été_ÀÖ.Jpeg", "été_àö.jpeg"},      // Latin-1 letters, two bytes each
        {"ΣΟΦΙΑ.jpg", "σοφια.jpg"},          // Greek
        {"ДОМ.jpg", "дом.jpg"},              // Cyrillic
        {"京都_ＡＢ.jpg", "京都_ａｂ.jpg"},  // no case in kanji; full-width Latin has one
        {"a\xff"
         "B\xc3.JPG",
         "a\xff"
         "b\xc3.jpg"},               // bytes that are no UTF-8 stay as they are
        {"\xc0\xc1Z", "\xc0\xc1z"},  // an overlong form is no character either
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FoldedName(c.name), c.folded);
    }
}
