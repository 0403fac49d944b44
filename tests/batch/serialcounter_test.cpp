// The stored serial counter shared by windows on one settings file: which counter a run
// continues from, what is stored after it, and reservations made at the same moment by several
// processes and threads, which must never hand out a number twice.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/serialcounter.h"
#include "platform/inifile.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

TEST(SerialCounter, ContinuesFromTheStoredCounterOnlyWhenAnotherWindowMovedItOn) {
    const struct {
        std::int32_t own, stored, known, expected;
    } cases[] = {
        {12, 12, 12, 12},  // nobody else ran: the window's own counter
        {12, 14, 12, 14},  // another window ran up to 13
        {14, 14, 12, 14},  // it did, and this window is already there
        {16, 14, 12, 16},  // this window's own is further still
        {12, 3, 12, 12},   // another window restarted at 1: lower never wins
        {1, 12, 12, 1},    // this window's restart item set its own to 1, nobody else ran
        {1, 14, 12, 14},   // ... and another window ran meanwhile: after its numbers
        {-5, -2, 1, -2},   // numbers below 1 are the start number's business (they become 0)
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContinuedCounter(c.own, c.stored, c.known), c.expected) << c.own << " " << c.stored << " " << c.known;
}

TEST(SerialCounter, StoredAfterARunNeverBelowAnotherWindowsNewerValue) {
    const struct {
        std::int32_t next, stored, reserved, expected;
    } cases[] = {
        {14, 14, 14, 14},  // as reserved: the designed store
        {14, 16, 14, 16},  // another window reserved after this run did
        {14, 3, 14, 14},   // another window restarted at 1 after this run's reservation
        {3, 3, 3, 3},      // a restarted run on its own
        {3, 16, 3, 16},    // a restarted run, and another window reserved meanwhile
    };
    for (const auto& c : cases)
        EXPECT_EQ(CounterAfterRun(c.next, c.stored, c.reserved), c.expected)
            << c.next << " " << c.stored << " " << c.reserved;
}

class SerialCounterFile : public testing::Test {
protected:
    std::string Stored() const { return TIniFile(path_).ReadString("IntData", "NawNo", "<none>"); }
    void Put(const std::string& text) { WriteText(dir_.Path("k.ini"), text); }

    TempDir dir_;
    QString path_ = QString::fromStdString(dir_.Path("k.ini"));
};

// Reservations in a real settings file: where the run starts, and what is stored before it.
TEST_F(SerialCounterFile, ReservationStoresTheNumbersBeforeTheRun) {
    struct Case {
        const char* label;
        const char* file;
        std::int32_t known;
        bool restart;
        std::int32_t own, rows;
        std::int32_t start;
        bool fromStored, reset;
        const char* stored;
    };
    const Case cases[] = {
        {"first run", "", 1, false, 1, 3, 1, false, false, "4"},
        {"as left", "[IntData]\nNawNo=12\n", 12, false, 12, 2, 12, false, false, "14"},
        {"moved on", "[IntData]\nNawNo=14\n", 12, false, 12, 2, 14, true, false, "16"},
        {"restart item", "[IntData]\nNawNo=14\n", 12, true, 1, 2, 1, false, false, "3"},
        {"unreadable", "[IntData]\nNawNo=abc\n", 1, false, 5, 1, 5, false, false, "6"},
        {"below one", "[IntData]\nNawNo=-4\n", -4, false, -4, 2, 0, false, true, "2"},
        {"other keys kept", "[Name]\nUpFile=trip\n[IntData]\nNawNo=7\n", 7, false, 7, 1, 7, false, false, "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put(c.file);
        SerialCounter counter(path_, c.known);
        const CounterReservation r = counter.Reserve({true, c.restart, c.own, "ignored"}, c.rows);
        EXPECT_TRUE(r.fits);
        EXPECT_EQ(r.start.value, c.start);
        EXPECT_EQ(r.start.resetToZero, c.reset);
        EXPECT_EQ(r.fromStored, c.fromStored);
        EXPECT_EQ(Stored(), c.stored);
        EXPECT_EQ(r.reserved, r.start.value + c.rows);
    }
    EXPECT_EQ(TIniFile(path_).ReadString("Name", "UpFile", ""), "trip");
}

// Numbers past 2147483647, also when only another window's counter takes them there: nothing is
// stored and the run is refused.
TEST_F(SerialCounterFile, NumbersThatWouldNotFitReserveNothing) {
    Put("[IntData]\nNawNo=2147483646\n");
    SerialCounter counter(path_, 12);
    EXPECT_FALSE(counter.Reserve({true, false, 12, ""}, 2).fits);
    EXPECT_EQ(Stored(), "2147483646");
    const CounterReservation r = counter.Reserve({true, false, 12, ""}, 1);
    EXPECT_TRUE(r.fits);
    EXPECT_EQ(r.start.value, 2147483646);
    EXPECT_EQ(Stored(), std::to_string(kInt32Max));
}

// After the run: the designed store, which a window that reserved meanwhile keeps from going
// down; the window then continues after that window's numbers.
TEST_F(SerialCounterFile, StoreAfterTheRunKeepsANewerReservation) {
    Put("[IntData]\nNawNo=12\n");
    SerialCounter first(path_, 12);
    SerialCounter second(path_, 12);
    const CounterReservation a = first.Reserve({true, false, 12, ""}, 2);   // 12, 13
    const CounterReservation b = second.Reserve({true, false, 12, ""}, 2);  // 14, 15
    EXPECT_EQ(a.start.value, 12);
    EXPECT_EQ(b.start.value, 14);
    EXPECT_TRUE(b.fromStored);
    first.StoreAfterRun(a, 14);
    EXPECT_EQ(Stored(), "16");
    second.StoreAfterRun(b, 16);
    EXPECT_EQ(Stored(), "16");
    const CounterReservation again = first.Reserve({true, false, 14, ""}, 1);
    EXPECT_EQ(again.start.value, 16);
    EXPECT_TRUE(again.fromStored);
    EXPECT_EQ(first.Known(), 14);
}

// Reserving and storing runs of `rows` numbers `runs` times, as one window does run after run;
// the start of each run, in order.
std::vector<std::int32_t> RunMany(const QString& path, int runs, std::int32_t rows) {
    SerialCounter counter(path, 1);
    std::int32_t own = 1;
    std::vector<std::int32_t> starts;
    for (int i = 0; i < runs; ++i) {
        const CounterReservation r = counter.Reserve({true, false, own, ""}, rows);
        starts.push_back(r.start.value);
        own = r.start.value + rows;
        counter.StoreAfterRun(r, own);
    }
    return starts;
}

// Every number handed out at most once, and the stored counter after the last of them.
void ExpectDisjoint(std::vector<std::int32_t> starts, std::int32_t rows, std::int32_t stored) {
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i], starts[i - 1] + rows) << "runs from " << starts[i - 1] << " and " << starts[i];
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.back() + rows, stored);
}

// Windows in separate processes pressing Create at the same moment, again and again.
TEST_F(SerialCounterFile, ProcessesReservingAtOnceGetDisjointNumbers) {
    constexpr int kProcesses = 4;
    constexpr int kRuns = 25;
    constexpr std::int32_t kRows = 3;
    // All forked before any is waited for, so that they run side by side; each writes the
    // starts it got to a file of its own.
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int code = 1;
            try {
                std::ofstream out(dir_.Path("starts" + std::to_string(p)));
                for (const std::int32_t start : RunMany(path_, kRuns, kRows))
                    out << start << "\n";
                out.close();
                code = out.fail() ? 2 : 0;
            } catch (...) {}
            ::_exit(code);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::vector<std::int32_t> starts;
    for (int p = 0; p < kProcesses; ++p) {
        std::ifstream in(dir_.Path("starts" + std::to_string(p)));
        for (std::int32_t start = 0; in >> start;)
            starts.push_back(start);
    }
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(kProcesses * kRuns));
    ExpectDisjoint(starts, kRows, std::stoi(Stored()));
    EXPECT_EQ(Stored(), std::to_string(1 + kProcesses * kRuns * kRows));
}

// The same from threads of one process: each takes the lock through a descriptor of its own.
TEST_F(SerialCounterFile, ThreadsReservingAtOnceGetDisjointNumbers) {
    constexpr int kThreads = 4;
    constexpr int kRuns = 25;
    constexpr std::int32_t kRows = 2;
    std::vector<std::vector<std::int32_t>> perThread(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { perThread[static_cast<std::size_t>(t)] = RunMany(path_, kRuns, kRows); });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::int32_t> starts;
    for (const auto& list : perThread)
        starts.insert(starts.end(), list.begin(), list.end());
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(kThreads * kRuns));
    ExpectDisjoint(starts, kRows, std::stoi(Stored()));
    EXPECT_EQ(Stored(), std::to_string(1 + kThreads * kRuns * kRows));
}

}  // namespace
