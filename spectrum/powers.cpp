#include "spectrum/powers.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "spectrum/vector_clones.h"

namespace kolmaren::spectrum {

namespace {

constexpr std::size_t WIDTH = 4;
using Vec = double __attribute__((vector_size(WIDTH * sizeof(double))));
using Bits = std::uint64_t __attribute__((vector_size(WIDTH * sizeof(double))));
using Mask = std::int64_t __attribute__((vector_size(WIDTH * sizeof(double))));

constexpr double LN2 = 0.693147180559945309417232121458176568;
constexpr double INV_LN2 = 1.44269504088896340735992468100189214;
// Bits of sqrt(1/2): the mantissa is taken in [sqrt(1/2), sqrt(2)), where
// ln m has its shortest series.
constexpr std::uint64_t SQRT_HALF_BITS = 0x3fe6a09e667f3bcdULL;
constexpr std::uint64_t EXPONENT_BIAS_BITS = 0x3ff0000000000000ULL;  // 1023 << 52
constexpr std::uint64_t EXPONENT_AS_DOUBLE = 0x4330000000000000ULL;  // k | this is 2^52 + k
constexpr double TWO_52 = 4503599627370496.0;
constexpr double ROUNDING_SHIFTER = 6755399441055744.0;  // 1.5 * 2^52: t + this rounds t to an integer
constexpr double SUBNORMAL_LIMIT = 2.2250738585072014e-308;  // 2^-1022
constexpr double SUBNORMAL_SCALE = 18014398509481984.0;      // 2^54
constexpr double TWO_MINUS_64 = 5.421010862427522170037264e-20;
constexpr double TWO_64 = 18446744073709551616.0;
// Beyond 2^+-1080 a double holds only infinity or 0.
constexpr double EXP2_LIMIT = 1080.0;

// The helpers take and give their vectors by reference and are always
// inlined: a vector passed by value would cross between the baseline and
// the AVX2 build of the caller under two different conventions.
#define KOLMAREN_INLINE [[gnu::always_inline]] inline

// log2 of positive x: x = 2^k m with m in [sqrt(1/2), sqrt(2)) (subnormal x
// scaled up by 2^54 first); ln m = 2 atanh(s), s = (m - 1) / (m + 1),
// |s| < 0.172, and 2 atanh(s) = 2 s (1 + s^2/3 + s^4/5 + ...): eleven terms
// leave an error below 3e-17.
KOLMAREN_INLINE void log2_of(const Vec& x, Vec& result) {
  const Mask tiny = x < SUBNORMAL_LIMIT;
  const Vec scaled = tiny ? x * SUBNORMAL_SCALE : x;
  const Bits bits = __builtin_bit_cast(Bits, scaled);
  const Bits biased_k = (bits - SQRT_HALF_BITS + EXPONENT_BIAS_BITS) >> 52;  // k + 1023
  const Vec m = __builtin_bit_cast(Vec, bits - (biased_k << 52) + EXPONENT_BIAS_BITS);
  const Vec scale_back = tiny ? Vec{} + 54.0 : Vec{};
  const Vec k = __builtin_bit_cast(Vec, biased_k | EXPONENT_AS_DOUBLE) - (TWO_52 + 1023.0) - scale_back;
  const Vec f = m - 1;  // exact: m lies within a factor 2 of 1
  const Vec s = f / (2 + f);
  const Vec z = s * s;
  // 2 s (1 + z q(z)), q(z) = 1/3 + z/5 + ... + z^9/21 by Estrin's scheme:
  // pairs, then pairs of pairs, so that the chain of dependent steps is
  // four deep instead of ten.
  const Vec z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  const Vec p01 = 1.0 / 3 + z * (1.0 / 5), p23 = 1.0 / 7 + z * (1.0 / 9);
  const Vec p45 = 1.0 / 11 + z * (1.0 / 13), p67 = 1.0 / 15 + z * (1.0 / 17);
  const Vec p89 = 1.0 / 19 + z * (1.0 / 21);
  const Vec q = ((p01 + z2 * p23) + z4 * (p45 + z2 * p67)) + z8 * p89;
  const Vec ln_m = 2 * s + 2 * s * (z * q);
  result = k + ln_m * INV_LN2;
}

// 2^t = 2^n e^(r ln 2) with n the nearest integer and |r| <= 1/2: the
// Taylor series of e^u, |u| <= 0.347, to u^13 leaves an error below 4e-18.
// 2^n is put together from its bits, with 64 taken off (or added) near the
// ends of the exponent's range and put back by a second multiplication, so
// that the result runs down through the subnormal numbers to 0 and up to
// the largest double.
KOLMAREN_INLINE void exp2_of(const Vec& t, Vec& result) {
  const Vec limit = Vec{} + EXP2_LIMIT;
  const Vec clamped = t < -limit ? -limit : (t > limit ? limit : t);
  const Vec shifted = clamped + ROUNDING_SHIFTER;
  const Vec n = shifted - ROUNDING_SHIFTER;
  const Vec u = (clamped - n) * LN2;
  // e^u = 1 + u + u^2/2! + ... + u^13/13!, by Estrin's scheme as above.
  const Vec u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
  const Vec e01 = 1.0 + u, e23 = 1.0 / 2 + u * (1.0 / 6);
  const Vec e45 = 1.0 / 24 + u * (1.0 / 120), e67 = 1.0 / 720 + u * (1.0 / 5040);
  const Vec e89 = 1.0 / 40320 + u * (1.0 / 362880);
  const Vec e1011 = 1.0 / 3628800 + u * (1.0 / 39916800);
  const Vec e1213 = 1.0 / 479001600 + u * (1.0 / 6227020800.0);
  const Vec series = ((e01 + u2 * e23) + u4 * (e45 + u2 * e67)) +
                     u8 * ((e89 + u2 * e1011) + u4 * e1213);
  const Mask low = n < -1000;
  const Mask high = n > 1000;
  // The shifter's low bits hold n; adding the bias and shifting by 52 leaves
  // n + 1023 (moved by 64 near the ends) in the exponent field.
  const Mask bias = low ? Mask{} + (1023 + 64) : (high ? Mask{} + (1023 - 64) : Mask{} + 1023);
  const Vec two_n = __builtin_bit_cast(Vec, (__builtin_bit_cast(Bits, shifted) + __builtin_bit_cast(Bits, bias)) << 52);
  const Vec back = low ? Vec{} + TWO_MINUS_64 : (high ? Vec{} + TWO_64 : Vec{} + 1.0);
  const Vec value = (series * two_n) * back;
  result = t > limit ? Vec{} + HUGE_VAL : (t < -limit ? Vec{} : value);
}

// One vector of bases: 0^b = 0, infinity^b = infinity, a NaN passes on.
KOLMAREN_INLINE void raise(const Vec& a, double exponent, Vec& result) {
  Vec log2_a, power;
  log2_of(a, log2_a);
  exp2_of(exponent * log2_a, power);
  result = (a > 0) & (a < HUGE_VAL) ? power : (a == 0 ? Vec{} : a);
}

}  // namespace

KOLMAREN_VECTOR_CLONES
void raise_all(const double* base, std::size_t n, double exponent, double* out) {
  std::size_t i = 0;
  Vec a, power;
  for (; i + WIDTH <= n; i += WIDTH) {
    std::memcpy(&a, base + i, sizeof a);
    raise(a, exponent, power);
    std::memcpy(out + i, &power, sizeof power);
  }
  if (i < n) {
    a = Vec{} + 1.0;
    std::memcpy(&a, base + i, (n - i) * sizeof(double));
    raise(a, exponent, power);
    std::memcpy(out + i, &power, (n - i) * sizeof(double));
  }
}

}  // namespace kolmaren::spectrum
