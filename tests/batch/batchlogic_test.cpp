// The Create command's window-free rules: output names, the start number, the range of the
// serial numbers and sizes, the ratio lock's arithmetic and the folder text.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "batch/batchtexts.h"
#include "batch/outputfolder.h"
#include "batch/outputname.h"
#include "batch/ratiolock.h"
#include "batch/startnumber.h"

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Output names are the parts joined as they are, bytes included.
TEST(OutputName, JoinsFolderPrefixNumberAndExtensionWithoutSeparators) {
    struct Case {
        std::string folder, prefix;
        std::int64_t number;
        std::string expected;
    };
    const Case cases[] = {
        {"/out/", "img", 1, "/out/img1.jpg"},
        {"/out", "img", 1, "/outimg1.jpg"},  // no separator is inserted
        {"//", "p", 7, "//p7.jpg"},          // the root chosen in the browser
        {"/out/", "", 0, "/out/0.jpg"},      // empty prefix, number 0
        {"/out/", "x", kInt32Max, "/out/x2147483647.jpg"},
        {"/out/", "x", -3, "/out/x-3.jpg"},
        {"/o\xff/", "\xe5\x86\x99", 10,
         "/o\xff/\xe5\x86\x99"
         "10.jpg"},  // bytes pass unchanged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputPath(BasePath(c.folder, c.prefix), c.number), c.expected)
            << c.folder << "|" << c.prefix << "|" << c.number;
    }
}

// The start number in both numbering modes, including the reset of numbers below 1 to 0.
TEST(StartNumber, FollowsTheModeTheRestartItemAndTheTypedText) {
    struct Case {
        bool automatic, restart;
        std::int32_t nextAutoNo;
        std::string text;
        std::int32_t expected;
        bool reset;
    };
    const Case cases[] = {
        {true, false, 7, "abc", 7, false},  // automatic: Edit4 is not looked at
        {true, true, 7, "", 1, false},      // item 1 starts again at 1
        {true, false, 0, "5", 0, true},     // stored serial 0
        {true, false, -9, "5", 0, true},    // stored serial below 0
        {true, false, kInt32Max, "", kInt32Max, false},
        {false, false, 7, "1", 1, false},
        {false, true, 7, "007", 7, false},  // no padding survives
        {false, false, 7, "  +12", 12, false},
        {false, false, 7, "$10", 16, false},
        {false, false, 7, "-5", 0, true},
        {false, false, 7, "0", 0, true},
        {false, false, 7, "-2147483648", 0, true},
        {false, false, 7, "2147483647", kInt32Max, false},
    };
    for (const Case& c : cases) {
        const auto start = ChooseStartNumber({c.automatic, c.restart, c.nextAutoNo, c.text});
        ASSERT_TRUE(start.has_value()) << c.text;
        EXPECT_EQ(start->value, c.expected) << c.text;
        EXPECT_EQ(start->resetToZero, c.reset) << c.text;
    }
}

TEST(StartNumber, EmptyManualTextRefusesTheRun) { EXPECT_FALSE(ChooseStartNumber({false, false, 7, ""}).has_value()); }

TEST(StartNumber, TextThatIsNoIntegerRaisesTheNamedError) {
    for (const std::string text : {"1a", " ", "+", "1 ", "2147483648", "1.5", "\xe4\xb8\x80"}) {
        try {
            ChooseStartNumber({false, false, 7, text});
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "'" + text + "' は整数ではありません");
        }
    }
}

// The last number used, and with automatic numbering the stored next one, stay within range.
TEST(SerialNumbers, FitWithinTheSigned32BitRange) {
    struct Case {
        std::int32_t start, rows;
        bool storesNext, fits;
    };
    const Case cases[] = {
        {1, 3, true, true},
        {0, 1, false, true},
        {kInt32Max, 1, false, true},  // the last usable name
        {kInt32Max, 1, true, false},  // its successor could not be stored
        {kInt32Max - 2, 3, false, true},
        {kInt32Max - 2, 3, true, false},
        {kInt32Max - 3, 3, true, true},
        {kInt32Max - 1, 3, false, false},
        {kInt32Max, kInt32Max, false, false},  // the sum itself would overflow 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SerialNumbersFit(c.start, c.rows, c.storesNext), c.fits)
            << c.start << " + " << c.rows << (c.storesNext ? " (stored)" : "");
    }
}

TEST(TargetSize, AcceptsOneTo65500OnEachSide) {
    struct Case {
        std::int32_t width, height;
        bool accepted;
    };
    const Case cases[] = {
        {800, 600, true}, {1, 1, true},        {65500, 65500, true}, {0, 600, false},    {800, 0, false},
        {-1, 600, false}, {65501, 600, false}, {800, 65501, false},  {20000, 600, true}, {kInt32Max, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TargetSizeAccepted(c.width, c.height), c.accepted) << c.width << "x" << c.height;
    }
}

// Signed, multiply first, truncate toward zero, then the follower's clamp 1..10000.
TEST(RatioLock, FollowerIsTruncatedProductQuotientClamped) {
    struct Case {
        std::int32_t value, numerator, divisor, expected;
    };
    const Case cases[] = {
        {1024, 600, 800, 768},
        {1000, 600, 800, 750},
        {10000, 600, 800, 7500},
        {1, 600, 800, 1},  // 0 clamped to 1
        {10, 600, 800, 7},
        {102, 600, 800, 76},       // truncated, not rounded
        {10000, 800, 600, 10000},  // 13333 clamped
        {999, 1, 3, 333},
        {-7, 600, 800, 1},                 // negative quotient -5 truncates toward zero, then clamps
        {3000000, 10000, 1, 10000},        // product beyond 32 bits
        {kInt32Max, kInt32Max, 1, 10000},  // product near 2^62
        {std::numeric_limits<std::int32_t>::min(), kInt32Max, 1, 1},
        {800, -600, -800, 600},  // signed divisor
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FollowerValue(c.value, c.numerator, c.divisor, 1, 10000), c.expected)
            << c.value << "*" << c.numerator << "/" << c.divisor;
    }
}

TEST(RatioLock, ZeroDivisorLeavesTheFollowerAlone) { EXPECT_FALSE(FollowerValue(1024, 600, 0, 1, 10000).has_value()); }

TEST(OutputFolder, AppendsOneSlashAlways) {
    EXPECT_EQ(FolderTextFor("/home/u/out"), "/home/u/out/");
    EXPECT_EQ(FolderTextFor("/"), "//");
    EXPECT_EQ(FolderTextFor("/tmp/"), "/tmp//");
    EXPECT_EQ(FolderTextFor(QString::fromUtf8("/写真")), QString::fromUtf8("/写真/"));
}

TEST(BatchTexts, MessagesAreBuiltFromTheirParts) {
    EXPECT_EQ(batchtexts::SavedSizeMessage("800", "600"), "800*600ピクセルで保存しました");
    EXPECT_EQ(batchtexts::SavedSizeMessage("", "600"), "*600ピクセルで保存しました");
    EXPECT_EQ(batchtexts::ExecErrorMessage(2), "Exec Error 2");
    EXPECT_EQ(batchtexts::ExecErrorMessage(4294967295LL), "Exec Error 4294967295");
    EXPECT_EQ(batchtexts::NotIntegerMessage("1a"), "'1a' は整数ではありません");
}

}  // namespace
