#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// Which photos of a batch may be in flight: tickets handed out in list order, a limit on the
// photos taken and not yet written, and a memory budget that they share. Plain bookkeeping
// without a lock: PhotoBatch calls it under its own, and tests call it directly.
//
// A ticket is taken only once the photo of the last ticket has its memory share (or has been
// parked to wait for an earlier output), so a large photo is never overtaken by the ones
// behind it. Shares are granted in list order among the photos that ask: a share fits beside
// the shares held, or no photo holds one (a photo alone above the budget runs alone), or the
// photo is the next to be written (the photos holding shares then are later ones that cannot
// give theirs back before it is written).
class PhotoAdmission {
public:
    PhotoAdmission(std::size_t photos, std::size_t inFlightLimit, uint64_t budget);

    // Whether the next photo may be taken now.
    bool CanTake() const;
    // The next photo in list order; only when CanTake().
    std::size_t Take();
    // Whether every photo has been taken.
    bool AllTaken() const { return nextTake_ >= photos_; }
    // Photos not taken yet.
    std::size_t Untaken() const { return photos_ - nextTake_; }

    // Photo k waits for an earlier output before it asks for memory; it no longer holds up the
    // next ticket.
    void Parked(std::size_t k);
    // Photo k asks for `need` bytes (0: nothing to convert).
    void Ask(std::size_t k, uint64_t need);
    // Whether photo k, which asked, may have its share now.
    bool MayHold(std::size_t k) const;
    // Gives photo k the share it asked for; only when MayHold(k).
    void Hold(std::size_t k);
    // Photo k's output is written (photos are written in list order): its place and its share
    // are free.
    void Written(std::size_t k);
    // Photos whose output is written, from the first.
    std::size_t WrittenCount() const { return written_; }

private:
    const std::size_t photos_;
    const std::size_t inFlightLimit_;
    const uint64_t budget_;
    std::size_t nextTake_ = 0;
    std::optional<std::size_t> ungranted_;  // the last ticket, until it holds its share or is parked
    std::size_t inFlight_ = 0;              // taken and not yet written
    std::size_t written_ = 0;               // photos written, from the first
    std::set<std::size_t> asking_;
    std::vector<uint64_t> asked_;  // each asking photo's share
    std::vector<uint64_t> held_;   // each photo's share held until it is written
    std::size_t holding_ = 0;     // photos holding a share
    uint64_t charged_ = 0;
};
