#include "resample/softextended.h"

#include <bit>
#include <cassert>
#include <limits>

void SoftExtended::FromRareDouble(uint64_t bits) {
    assert(((bits >> 52) & 0x7FF) == 0 && "only finite values");
    // Zero or subnormal: fraction × 2^-1074.
    neg_ = (bits >> 63) != 0;
    Normalize(bits & ((uint64_t{1} << 52) - 1));
    if (sig_ != 0) exp_ -= 1074;
}

SoftExtended SoftExtended::FromParts(bool negative, uint64_t significand, int32_t exponent) {
    SoftExtended r;
    r.neg_ = negative;
    r.Normalize(significand);
    if (r.sig_ != 0) r.exp_ += exponent;
    return r;
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
    using U128 = SoftExtended::U128;
    const bool negative = a.neg_ != b.neg_;
    assert(b.sig_ != 0 && "division by zero");
    if (a.sig_ == 0) return SoftExtended::Zero(negative);
    // a.sig × 2^64 ÷ b.sig lies in (2^63, 2^65); one more quotient bit from the remainder
    // gives at least 65 bits, that is the 64 kept and the round bit, and the final
    // remainder says whether anything lies below (division never gives an exact tie).
    const U128 n = static_cast<U128>(a.sig_) << 64;
    U128 q = n / b.sig_;
    U128 r = n % b.sig_;
    r <<= 1;
    q <<= 1;
    if (r >= b.sig_) {
        r -= b.sig_;
        q |= 1;
    }
    q = (q << 1) | static_cast<U128>(r != 0);
    return SoftExtended::RoundPack(negative, q, a.exp_ - b.exp_ - 66);
}

double SoftExtended::ToDoubleRare() const {
    const uint64_t sign = static_cast<uint64_t>(neg_) << 63;
    if (sig_ == 0) return std::bit_cast<double>(sign);
    const int32_t top = exp_ + 63;
    if (top > 1023) return neg_ ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // The value in units of the smallest subnormal 2^-1074 (normal doubles near the top of
    // the range come here too): drop bits below that unit, or below the 53 kept, whichever
    // is more.
    int32_t drop = top >= -1022 ? 11 : -1074 - exp_;
    if (drop > 65) drop = 65;                       // everything lies below half the smallest subnormal
    const U128 all = static_cast<U128>(sig_) << 2;  // two spare bits so that drop ≤ 65 works
    const U128 unit = static_cast<U128>(1) << (drop + 2);
    uint64_t keep = static_cast<uint64_t>(all >> (drop + 2));
    const U128 rest = all & (unit - 1);
    const U128 half = unit >> 1;
    if (rest > half || (rest == half && (keep & 1) != 0)) ++keep;
    if (top >= -1022) {
        // keep is 2^52..2^53, as in the inline case; a carry may reach infinity's bits.
        const uint64_t bits = (static_cast<uint64_t>(top + 1022) << 52) + keep;
        if ((bits >> 52) >= 0x7FF)
            return neg_ ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return std::bit_cast<double>(sign | bits);
    }
    // A subnormal (keep < 2^52), or the smallest normal when the rounding carried to 2^52.
    return std::bit_cast<double>(sign | keep);
}

int32_t SoftExtended::Integer(bool ceiling) const {
    if (sig_ == 0) return 0;
    uint64_t whole = 0;
    bool fraction = false;
    if (exp_ >= 0) {
        whole = exp_ < 64 ? sig_ << exp_ : 0;  // far outside the 32-bit range in any case
    } else if (exp_ > -64) {
        whole = sig_ >> -exp_;
        fraction = (sig_ & ((uint64_t{1} << -exp_) - 1)) != 0;
    } else {
        fraction = true;
    }
    // floor rounds a negative value away from zero, ceiling a positive one.
    if (fraction && ceiling != neg_) ++whole;
    const int64_t value = neg_ ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
    return static_cast<int32_t>(value);
}
