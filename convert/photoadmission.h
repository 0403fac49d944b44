#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Which photos of a batch may be in flight: tickets handed out in list order, a limit on the
// photos taken and not yet written, and a memory budget that they share. Plain bookkeeping
// without a lock: PhotoBatch calls it under its own, and tests call it directly.
//
// A ticket is taken only once the photo of the last ticket has its memory share, so a large
// photo is never overtaken by the ones behind it, and only that photo ever asks. Its share is
// granted when it fits beside the shares held, or when no photo holds one (a photo alone above
// the budget runs alone).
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

    // Photo k, the last one taken, asks for `need` bytes (0: nothing to convert).
    void Ask(std::size_t k, uint64_t need);
    // Whether photo k, which asked, may have its share now.
    bool MayHold(std::size_t k) const;
    // Gives photo k the share it asked for; only when MayHold(k).
    void Hold(std::size_t k);
    // Photo k's output is written (photos are written in list order): its place and its share
    // are free.
    void Written(std::size_t k);

private:
    const std::size_t photos_;
    const std::size_t inFlightLimit_;
    const uint64_t budget_;
    std::size_t nextTake_ = 0;
    std::optional<std::size_t> ungranted_;  // the last ticket, until it holds its share
    std::size_t inFlight_ = 0;              // taken and not yet written
    std::vector<uint64_t> asked_;           // each photo's share, asked or held
    std::vector<uint64_t> held_;            // each photo's share held until it is written
    std::size_t holding_ = 0;               // photos holding a share
    uint64_t charged_ = 0;
};
