/*
 * Reserves a run's numbers by reading the stored counter, choosing the start and writing back the
 * number after the last one. StoreAfterRun later takes that reservation and compares it with the
 * stored value to see whether another window stored in between. known_ carries this window's last
 * counter from one run to the next.
 */
#include "batch/serialcounter.h"

#include <algorithm>
#include <string>

#include "platform/inifile.h"
#include "platform/inifilelock.h"

namespace {

// The stored counter, read as TForm1::ReadIniInt reads it: 1 when missing or not converting.
std::int32_t ReadStored(const TIniFile& ini) { return ini.ReadInt32("IntData", "NawNo", 1); }

void Store(TIniFile& ini, std::int32_t value) { ini.WriteString("IntData", "NawNo", std::to_string(value)); }

}  // namespace

std::int32_t ContinuedCounter(std::int32_t own, std::int32_t stored, std::int32_t known) {
    // With own 5 and known 5, a stored 9 gives 9, while a stored 5 or 3 gives 5.
    return stored != known && stored > own ? stored : own;
}

std::int32_t CounterAfterRun(std::int32_t next, std::int32_t stored, std::int32_t reserved) {
    // With reserved 11 and next 8, a stored 11 gives 8, so unused numbers are given back; a stored
    // 20 stays 20.
    return stored == reserved ? next : std::max(stored, next);
}

CounterReservation SerialCounter::Reserve(const StartNumberInput& own, std::int32_t rows) {
    // Taken before the read and held until return, so no other holder of the lock can store
    // between the read and the write.
    const IniFileLock lock(path_);
    TIniFile ini(path_);
    const std::int32_t stored = ReadStored(ini);
    StartNumberInput input = own;
    input.automatic = true;
    if (!input.restartSelected) input.nextAutoNo = ContinuedCounter(own.nextAutoNo, stored, known_);
    CounterReservation reservation;
    reservation.start = *ChooseStartNumber(input);  // automatic numbering always has a start
    reservation.fromStored = input.nextAutoNo != own.nextAutoNo;
    reservation.fits = SerialNumbersFit(reservation.start.value, rows, true);
    if (!reservation.fits) return reservation;
    reservation.reserved = reservation.start.value + rows;  // fits: checked just above
    Store(ini, reservation.reserved);
    return reservation;
}

void SerialCounter::StoreAfterRun(const CounterReservation& run, std::int32_t next) {
    const IniFileLock lock(path_);
    TIniFile ini(path_);
    Store(ini, CounterAfterRun(next, ReadStored(ini), run.reserved));
    known_ = next;
}
