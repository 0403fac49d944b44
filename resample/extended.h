#pragma once

// The extended-precision type of the resampler's numeric model (resample/arearesample.cpp),
// chosen when building: the x87 unit's `long double` where that is the 80-bit format with a
// 64-bit significand (x86-64), and SoftExtended, the same operations on integer registers,
// everywhere else, or when the build defines KAVRINO_PORTABLE_EXTENDED (CMake option
// KAVRINO_PORTABLE_FLOAT), so that the portable form is tested on x86-64 as well.
//
// Both forms offer: construction from integers and doubles (exact), + − × ÷ rounded to
// extended, ToDouble (rounded to nearest even), and the exact FloorToInt32/CeilToInt32.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "resample/fusedsum.h"
#include "resample/softextended.h"

#if LDBL_MANT_DIG == 64
inline double ToDouble(long double v) { return static_cast<double>(v); }
inline int32_t FloorToInt32(long double v) { return static_cast<int32_t>(std::floor(v)); }
inline int32_t CeilToInt32(long double v) { return static_cast<int32_t>(std::ceil(v)); }
#endif

#if LDBL_MANT_DIG == 64 && !defined(KAVRINO_PORTABLE_EXTENDED)
using Extended = long double;
#else
using Extended = SoftExtended;
#endif

// True in builds that run the model on integer registers.
inline constexpr bool kPortableExtended = std::is_same_v<Extended, SoftExtended>;

// True in portable builds whose running sums take the fused multiply-add form
// (resample/fusedsum.h): where that is an instruction, unless the build defines
// KAVRINO_NO_FUSED_SUMS (CMake option KAVRINO_FUSED_SUMS=OFF) to measure or test
// SoftExtended's own loop.
#if defined(KAVRINO_NO_FUSED_SUMS)
inline constexpr bool kFusedSums = false;
#else
inline constexpr bool kFusedSums = kPortableExtended && kFastFusedMultiplyAdd;
#endif
