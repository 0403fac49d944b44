#pragma once
// The serial counter of automatic numbering as stored in the settings file ("IntData"/"NawNo"),
// shared by every window that uses that file. Two windows opened at once each hold their own
// counter (TForm1::NextAutoNo); without a common store they would number from the same value
// and write over each other's outputs. So a run reserves its numbers in the stored counter
// before its first file, under the settings file's lock, and a window that finds the stored
// counter moved on by another window continues after it.

#include <QString>
#include <cstdint>

#include "batch/startnumber.h"

// The counter a run with item 0 ("自動発番中") continues from: the window's own (`own`), unless
// the stored counter differs from the one this window left (`known`) and is higher: then
// another window has numbered up to there, and this run goes on after it. While the stored
// counter is the one this window left, its own counter rules as it always did (also when the
// restart item made it lower).
std::int32_t ContinuedCounter(std::int32_t own, std::int32_t stored, std::int32_t known);

// The counter stored after a run whose next number is `next`: `next`, unless another window
// has stored since this run's reservation (`stored` is no longer `reserved`); then never lower
// than that window's value.
std::int32_t CounterAfterRun(std::int32_t next, std::int32_t stored, std::int32_t reserved);

// What a reservation found and stored.
struct CounterReservation {
    bool fits = true;           // false: the numbers would pass 2147483647; nothing was stored
    StartNumber start;          // the run's first number
    bool fromStored = false;    // the stored counter of another window was ahead of this one's own
    std::int32_t reserved = 0;  // now stored: the number after the run's last one
};

// One window's access to the stored counter. Every read and write here holds the settings
// file's lock (platform/inifilelock.h), as TForm1::WriteIniStr does for the other entries.
// The settings file's folder must exist (TForm1 makes it first).
class SerialCounter {
public:
    // `known`: the stored counter as the window read it at start-up.
    explicit SerialCounter(const QString& settingsPath = QString(), std::int32_t known = 1)
        : path_(settingsPath), known_(known) {}

    // Chooses the start of an automatically numbered run of `rows` files from `own` (the
    // window's start number input: ChooseStartNumber with the counter ContinuedCounter gives
    // for item 0, or 1 for item 1, which never looks at the stored counter) and stores start +
    // rows at once. Throws IniWriteError when the lock or the write fails; nothing is stored then.
    CounterReservation Reserve(const StartNumberInput& own, std::int32_t rows);

    // After the run's last file: stores CounterAfterRun(next, ...) and remembers `next` as the
    // counter this window left. Throws IniWriteError when the lock or the write fails.
    void StoreAfterRun(const CounterReservation& run, std::int32_t next);

    std::int32_t Known() const { return known_; }

private:
    QString path_;
    std::int32_t known_;
};
