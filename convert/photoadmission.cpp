/*
 * Moves each photo through Take, Ask, Hold and Written, with ungranted_ blocking the next Take
 * until Hold clears it.
 */
#include "convert/photoadmission.h"

PhotoAdmission::PhotoAdmission(std::size_t photos, std::size_t inFlightLimit, uint64_t budget)
    : photos_(photos), inFlightLimit_(inFlightLimit), budget_(budget), asked_(photos, 0), held_(photos, 0) {}

bool PhotoAdmission::CanTake() const { return !AllTaken() && !ungranted_ && inFlight_ < inFlightLimit_; }

std::size_t PhotoAdmission::Take() {
    ++inFlight_;
    ungranted_ = nextTake_;
    return nextTake_++;
}

void PhotoAdmission::Ask(std::size_t k, uint64_t need) { asked_[k] = need; }

bool PhotoAdmission::MayHold(std::size_t k) const {
    const uint64_t need = asked_[k];
    // With a budget of 100 and 70 charged, a need of 30 fits and 31 waits.
    return need == 0 || holding_ == 0 || charged_ + need <= budget_;
}

void PhotoAdmission::Hold(std::size_t k) {
    // Needed for a photo that asked for 0 too, or CanTake would stay false.
    if (ungranted_ == k) ungranted_.reset();
    held_[k] = asked_[k];
    if (held_[k] > 0) {
        charged_ += held_[k];
        ++holding_;
    }
}

void PhotoAdmission::Written(std::size_t k) {
    // A photo without a share was never counted in holding_.
    if (held_[k] > 0) {
        charged_ -= held_[k];
        --holding_;
        held_[k] = 0;
    }
    --inFlight_;
}
