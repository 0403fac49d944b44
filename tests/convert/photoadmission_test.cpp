// PhotoAdmission: which photo may be taken and which may hold memory, decided step by step
// without threads.
#include "convert/photoadmission.h"

#include <gtest/gtest.h>

#include <vector>

// Tickets come in list order; the next one only once the last one holds its share or is
// parked, and never more in flight than the limit.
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
    a.Parked(1);  // waits for an earlier output: the next ticket is free again...
    EXPECT_FALSE(a.CanTake()) << "...but two photos are in flight, the limit";
    a.Written(0);
    ASSERT_TRUE(a.CanTake());
    EXPECT_EQ(a.Take(), 2u);
    EXPECT_EQ(a.Untaken(), 2u);
    EXPECT_EQ(a.WrittenCount(), 1u);
}

// Which photo may hold its share, in a table of situations: photos already holding shares
// (not yet written), then the photo that asks.
TEST(PhotoAdmission, SharesFitTheBudgetInListOrder) {
    struct Held {
        std::size_t photo;
        uint64_t bytes;
    };
    const struct {
        const char* name;
        std::size_t written;  // photos written before the others hold or ask
        std::vector<Held> held;
        std::vector<Held> asking;  // asked in this order
        std::size_t photo;
        bool mayHold;
    } cases[] = {
        {"fits beside the others", 0, {{0, 40}, {1, 40}}, {{2, 20}}, 2, true},
        {"does not fit", 0, {{0, 40}, {1, 40}}, {{2, 21}}, 2, false},
        {"above the budget, alone", 0, {}, {{0, 250}}, 0, true},
        {"above the budget, beside another", 0, {{0, 1}}, {{1, 250}}, 1, false},
        {"nothing to convert needs no share", 0, {{0, 100}}, {{1, 0}}, 1, true},
        {"an earlier photo asks first", 0, {{0, 50}}, {{3, 10}, {2, 60}}, 3, false},
        {"the earlier asker that does not fit", 0, {{0, 50}}, {{3, 10}, {2, 60}}, 2, false},
        // Back from waiting for photo 0's output, photo 1 finds later photos holding the budget;
        // they cannot be written before it, so it is given its share beside them.
        {"the next to be written beside later photos", 1, {{2, 60}, {3, 40}}, {{1, 60}}, 1, true},
        {"a later one beside them waits", 1, {{2, 60}, {3, 40}}, {{4, 60}}, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoAdmission a(8, 8, 100);
        for (std::size_t k = 0; k < 5; ++k)
            a.Take(), a.Parked(k);
        for (std::size_t k = 0; k < c.written; ++k) {
            a.Ask(k, 0);
            a.Hold(k);
            a.Written(k);
        }
        for (const Held& h : c.held) {
            a.Ask(h.photo, h.bytes);
            a.Hold(h.photo);
        }
        for (const Held& h : c.asking)
            a.Ask(h.photo, h.bytes);
        EXPECT_EQ(a.MayHold(c.photo), c.mayHold);
    }
}

// A share is given back when its photo is written, and the next asker fits then.
TEST(PhotoAdmission, AWrittenPhotoGivesItsShareBack) {
    PhotoAdmission a(3, 8, 100);
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(a.CanTake());
        a.Take();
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
