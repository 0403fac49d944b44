// PhotoAdmission: which photo may be taken and which may hold memory, decided step by step
// without threads.
#include "convert/photoadmission.h"

#include <gtest/gtest.h>

#include <vector>

// Tickets come in list order; the next one only once the last one holds its share, and never
// more in flight than the limit.
TEST(PhotoAdmission, TicketsInListOrderOneUngrantedAtATime) {
    PhotoAdmission a(5, 2, 100);
    ASSERT_TRUE(a.CanTake());
    EXPECT_EQ(a.Take(), 0u);
    EXPECT_FALSE(a.CanTake()) << "photo 0 has no share yet";
    a.Ask(0, 10);
    ASSERT_TRUE(a.MayHold(0));
    a.Hold(0);
    ASSERT_TRUE(a.CanTake());
    EXPECT_EQ(a.Take(), 1u);
    a.Ask(1, 0);
    a.Hold(1);  // nothing to convert: the next ticket is free again...
    EXPECT_FALSE(a.CanTake()) << "...but two photos are in flight, the limit";
    a.Written(0);
    ASSERT_TRUE(a.CanTake());
    EXPECT_EQ(a.Take(), 2u);
    EXPECT_EQ(a.Untaken(), 2u);
}

// Whether the photo that asks may hold its share, in a table of situations: the shares held by
// earlier photos (converted, not yet written), then what it asks.
TEST(PhotoAdmission, SharesFitTheBudget) {
    const struct {
        const char* name;
        std::vector<uint64_t> held;
        uint64_t asked;
        bool mayHold;
    } cases[] = {
        {"fits beside the others", {40, 40}, 20, true},
        {"does not fit", {40, 40}, 21, false},
        {"above the budget, alone", {}, 250, true},
        {"above the budget, beside another", {1}, 250, false},
        {"nothing to convert needs no share", {100}, 0, true},
        {"earlier photos with nothing to convert hold nothing", {0, 0}, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoAdmission a(8, 8, 100);
        std::size_t k = 0;
        for (const uint64_t bytes : c.held) {
            ASSERT_TRUE(a.CanTake());
            k = a.Take();
            a.Ask(k, bytes);
            a.Hold(k);
        }
        ASSERT_TRUE(a.CanTake());
        k = a.Take();
        a.Ask(k, c.asked);
        EXPECT_EQ(a.MayHold(k), c.mayHold);
    }
}

// A share is given back when its photo is written, and the photo that asks fits then.
TEST(PhotoAdmission, AWrittenPhotoGivesItsShareBack) {
    PhotoAdmission a(3, 8, 100);
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(a.CanTake());
        EXPECT_EQ(a.Take(), k);
        a.Ask(k, 45);
        if (k < 2) {
            ASSERT_TRUE(a.MayHold(k));
            a.Hold(k);
        }
    }
    EXPECT_FALSE(a.MayHold(2));
    a.Written(0);
    EXPECT_TRUE(a.MayHold(2));
}
