#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

// Double-extended arithmetic on integer registers: a 64-bit significand and rounding to
// nearest, ties to even, after every operation, giving the same bits as the x87 unit for the
// same operands. The resampler uses it where `long double` is not that format (64-bit ARM
// has a 128-bit software format there); resample/extended.h chooses. Every operation must
// give the x87 unit's result bit for bit: tests/resample/softextended_test.cpp compares them.
//
// Only finite values. The exponent is a 32-bit integer, wider than the x87 unit's 15 bits,
// so results agree with it as long as they stay inside its normal range (about 2^±16382);
// the resampler's values lie between 2^-64 and 2^40. Results that a double cannot hold are
// rounded by ToDouble as the x87 unit stores them: to a subnormal double, 0 or infinity.
class SoftExtended {
public:
    constexpr SoftExtended() = default;  // +0
    explicit SoftExtended(double v) {
        // The common case inline: a normal double, its 53 bits at the top of the 64.
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        const int32_t field = static_cast<int32_t>((bits >> 52) & 0x7FF);
        if (field == 0 || field == 0x7FF) {
            FromRareDouble(bits);
            return;
        }
        neg_ = (bits >> 63) != 0;
        sig_ = ((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52)) << 11;
        exp_ = field - 1075 - 11;
    }
    template <class Int, std::enable_if_t<std::is_integral_v<Int>, int> = 0>
    constexpr explicit SoftExtended(Int v) {
        if constexpr (std::is_signed_v<Int>) {
            const int64_t s = v;
            neg_ = s < 0;
            Normalize(neg_ ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s));
        } else {
            Normalize(static_cast<uint64_t>(v));
        }
    }

    // The exact value (−1)^negative × significand × 2^exponent, normalised; a significand
    // of 0 gives a zero of that sign.
    static SoftExtended FromParts(bool negative, uint64_t significand, int32_t exponent);

    // The significand (0 for a zero, otherwise with bit 63 set) and its exponent: the value
    // is ± Significand() × 2^Exponent().
    uint64_t Significand() const { return sig_; }
    int32_t Exponent() const { return exp_; }
    bool Negative() const { return neg_; }

    friend SoftExtended operator+(SoftExtended a, SoftExtended b) { return Add(a, b, false); }
    friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return Add(a, b, true); }
    friend SoftExtended operator*(SoftExtended a, SoftExtended b) {
        if (a.sig_ == 0 || b.sig_ == 0) return Zero(a.neg_ != b.neg_);
        return RoundPack(a.neg_ != b.neg_, static_cast<unsigned __int128>(a.sig_) * b.sig_, a.exp_ + b.exp_);
    }
    friend SoftExtended operator/(SoftExtended a, SoftExtended b);

    // Rounded to the nearest double, ties to even (a double's store of an extended value).
    friend double ToDouble(SoftExtended v) {
        // The common case inline: a normal double, whose 53 bits are the top ones of the 64.
        const int32_t top = v.exp_ + 63;
        if (v.sig_ == 0 || top < -1022 || top > 1022) return v.ToDoubleRare();
        uint64_t keep = v.sig_ >> 11;
        const uint64_t rest = v.sig_ & 0x7FF;
        if (rest > 0x400 || (rest == 0x400 && (keep & 1) != 0)) ++keep;  // may carry into 2^53
        // keep is 2^52..2^53; a carry to 2^53 lands in the exponent field as the next binade.
        const uint64_t bits = (static_cast<uint64_t>(v.neg_) << 63) + (static_cast<uint64_t>(top + 1022) << 52) + keep;
        return std::bit_cast<double>(bits);
    }
    // The exact floor and ceiling, as signed 32-bit integers (the value must fit).
    friend int32_t FloorToInt32(SoftExtended v) { return v.Integer(false); }
    friend int32_t CeilToInt32(SoftExtended v) { return v.Integer(true); }

private:
    using U128 = unsigned __int128;

    static constexpr SoftExtended Zero(bool negative) {
        SoftExtended z;
        z.neg_ = negative;
        return z;
    }
    constexpr void Normalize(uint64_t magnitude) {
        if (magnitude == 0) return;
        const int lz = std::countl_zero(magnitude);
        sig_ = magnitude << lz;
        exp_ = -lz;
    }

    // value = ±bits × 2^exponent, rounded to 64 bits; bits must not be 0. Bits below the
    // 64 kept stand for the exact value's rest: their top one is the round bit, and any
    // further one makes it more than a tie.
    static SoftExtended RoundPack(bool negative, U128 bits, int32_t exponent) {
        const uint64_t high = static_cast<uint64_t>(bits >> 64);
        const int lz = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<uint64_t>(bits));
        bits <<= lz;
        uint64_t sig = static_cast<uint64_t>(bits >> 64);
        const uint64_t low = static_cast<uint64_t>(bits);
        int32_t e = exponent - lz + 64;
        if ((low >> 63) != 0 && ((low << 1) != 0 || (sig & 1) != 0)) {
            if (++sig == 0) {
                sig = uint64_t{1} << 63;
                ++e;
            }
        }
        SoftExtended r;
        r.sig_ = sig;
        r.exp_ = e;
        r.neg_ = negative;
        return r;
    }

    static SoftExtended Add(SoftExtended a, SoftExtended b, bool subtract) {
        if (subtract) b.neg_ = !b.neg_;
        if (b.sig_ == 0) return a.sig_ != 0 ? a : Zero(a.neg_ && b.neg_);
        if (a.sig_ == 0) return b;
        // a is the larger magnitude.
        if (a.exp_ < b.exp_ || (a.exp_ == b.exp_ && a.sig_ < b.sig_)) std::swap(a, b);
        // Both significands 62 bits up, with room for a carry above; b is shifted to a's
        // exponent. Bits shifted out of b are folded into its lowest bit, which lies far
        // below the round bit of any result (the result keeps its top at bit 124 or higher
        // whenever bits are lost), so the rounding sees the true value's rest.
        const U128 A = static_cast<U128>(a.sig_) << 62;
        U128 B = static_cast<U128>(b.sig_) << 62;
        const int64_t d = static_cast<int64_t>(a.exp_) - b.exp_;
        if (d >= 126) {
            B = 1;
        } else if (d > 0) {
            const bool lost = (B & ((static_cast<U128>(1) << d) - 1)) != 0;
            B = (B >> d) | static_cast<U128>(lost);
        }
        const U128 S = a.neg_ == b.neg_ ? A + B : A - B;
        if (S == 0) return Zero(false);  // exact cancellation gives +0 when rounding to nearest
        return RoundPack(a.neg_, S, a.exp_ - 62);
    }

    void FromRareDouble(uint64_t bits);
    double ToDoubleRare() const;
    int32_t Integer(bool ceiling) const;

    uint64_t sig_ = 0;  // 0, or bit 63 set
    int32_t exp_ = 0;   // value = ±sig_ × 2^exp_
    bool neg_ = false;
};
