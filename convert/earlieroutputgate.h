#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "convert/fileidentity.h"
#include "convert/photowork.h"

// Which earlier output each photo of a batch must wait for before its source is read, and the
// photos that wait now. A waiting photo is parked here and holds nothing else (no worker, no
// memory): the other photos go on meanwhile. Plain bookkeeping without a lock: PhotoBatch
// calls it under its own.
class EarlierOutputGate {
public:
    // waitsFor[k]: the photo whose output photo k waits for, or -1 (PlanReads' answer).
    explicit EarlierOutputGate(std::vector<std::ptrdiff_t> waitsFor);

    // Whether photo k must wait, when the photos before `written` have their outputs written.
    bool MustWait(std::size_t k, std::size_t written) const;
    // Photo k waits here until the output it waits for is written.
    void Park(std::size_t k);
    // Photo `index` has its output written (they are written in list order): the photos that
    // waited for it may start.
    void Written(std::size_t index);
    // Whether any photo is parked or released and not yet taken back.
    bool Holds() const { return !parked_.empty() || !released_.empty(); }
    bool HasReleased() const { return !released_.empty(); }
    // The first photo in list order among those that may start now; only when HasReleased().
    std::size_t TakeReleased();

    // For each photo, the index of the last earlier photo whose output it must wait for, or
    // -1. A source waits for an earlier output that is the same file: the same canonical
    // folder and name, or the same device and inode when both exist. A source that does not
    // exist when the run starts waits for every earlier photo, since only their writes could
    // make it appear (a link to a future output, a name that differs only in letter case).
    // Linear in the list: each folder is resolved once, and outputs are looked up by key.
    static std::vector<std::ptrdiff_t> PlanReads(const std::vector<PhotoJob>& jobs,
                                                 const FileIdentity& files = FileIdentity());

private:
    std::vector<std::ptrdiff_t> waitsFor_;
    std::multimap<std::size_t, std::size_t> parked_;  // the photo waited for -> the waiting photo
    std::set<std::size_t> released_;
};
