#include "record/sdof.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace kolmaren::record {

namespace {

using Real = long double;  // the design loses digits to 1 - pole near 0 Hz
// pi to the precision of Real: the spectrum library's PI is the double
// nearest to pi, and rounding the long double design through it would lose
// the very digits Real is there to keep.
constexpr Real PI_REAL = std::numbers::pi_v<Real>;
using Complex = std::complex<Real>;

// Numerator n0 + n1 q + n2 q^2 (q = exp(-j w), w = 2 pi fn T) whose ratio to
// the denominator equals `dc_gain` at q = 1 and `at_fn` at fn:
//   n0 + n1 + n2 = dc_gain D(1)
//   n0 + n1 q + n2 q^2 = at_fn D(q)
// Subtracting the first from the second leaves two real equations in n1, n2
// whose determinant is 4 sin(w) sin^2(w/2).
std::array<Real, 3> match_numerator(Real a1, Real a2, Real w, Real dc_gain, Complex at_fn) {
  const Real half_sine = std::sin(w / 2);
  const Real cos_w_minus_1 = -2 * half_sine * half_sine;
  const Real sin_w = std::sin(w);
  const Real cos_2w_minus_1 = -2 * sin_w * sin_w;
  const Real sin_2w = std::sin(2 * w);
  const Complex q = std::polar(Real{1}, -w);
  const Real d_at_1 = 1 + a1 + a2;
  const Complex d_at_q = Real{1} + a1 * q + a2 * q * q;
  const Real sum = dc_gain * d_at_1;
  const Complex target = at_fn * d_at_q;
  // n1 (cos w - 1) + n2 (cos 2w - 1) = Re(target) - sum
  // -n1 sin w      - n2 sin 2w       = Im(target)
  const Real re = target.real() - sum;
  const Real im = -target.imag();
  const Real det = cos_w_minus_1 * sin_2w - cos_2w_minus_1 * sin_w;
  const Real n1 = (re * sin_2w - cos_2w_minus_1 * im) / det;
  const Real n2 = (cos_w_minus_1 * im - sin_w * re) / det;
  return {sum - n1 - n2, n1, n2};
}

// The continuous absolute-acceleration response at angular frequency x
// (radians per sample) for natural frequency w: (2 zeta w s + w^2) / (s^2 +
// 2 zeta w s + w^2), s = j x.
Complex acceleration_response(Real x, Real w, Real zeta) {
  const Complex s(0, x);
  return (2 * zeta * w * s + w * w) / (s * s + 2 * zeta * w * s + w * w);
}

// The frequencies the two free taps are fitted on, in radians per sample:
// evenly to the Nyquist frequency, and closer around the resonance, where
// the response changes fastest.
constexpr int EVEN_POINTS = 256;
constexpr int RESONANCE_POINTS = 65;
constexpr Real RESONANCE_SPAN = 4;  // half-power bandwidths either side of fn

// Five taps: the three matched at 0 Hz and fn (with the delay's phase) plus
// c1 V(q) + c2 q V(q), where V(q) = (1 - q)(1 - 2 cos(w) q + q^2) vanishes
// at q = 1 and at fn, so the exact conditions hold whatever c1 and c2 are.
// These two minimise sum |(N(q) - T(q)) / (D(q) H)|^2 over the fitting
// frequencies, T = H D e^(-j x delay) being the numerator of the delayed
// continuous response: the relative error of the filter's response.
std::array<Real, ACCELERATION_TAPS> acceleration_numerator(Real a1, Real a2, Real w, Real zeta) {
  const Real delay = ACCELERATION_DELAY_SAMPLES;
  const std::array<Real, 3> base = match_numerator(
      a1, a2, w, 1, acceleration_response(w, w, zeta) * std::polar(Real{1}, -w * delay));
  Real m11 = 0, m12 = 0, m22 = 0, r1 = 0, r2 = 0;
  auto fit_at = [&](Real x) {
    if (!(x > 0 && x <= PI_REAL)) return;
    const Complex q = std::polar(Real{1}, -x);
    const Complex h = acceleration_response(x, w, zeta);
    const Complex d = Real{1} + a1 * q + a2 * q * q;
    const Complex weight = Real{1} / (d * h);
    const Complex v = (Real{1} - q) * (Real{1} - 2 * std::cos(w) * q + q * q) * weight;
    const Complex qv = q * v;
    const Complex base_q = base[0] + base[1] * q + base[2] * q * q;
    const Complex miss = (h * d * std::polar(Real{1}, -x * delay) - base_q) * weight;
    m11 += std::norm(v);
    m12 += (std::conj(v) * qv).real();
    m22 += std::norm(qv);
    r1 += (std::conj(v) * miss).real();
    r2 += (std::conj(qv) * miss).real();
  };
  for (int i = 1; i <= EVEN_POINTS; ++i) fit_at(PI_REAL * i / EVEN_POINTS);
  for (int i = 0; i < RESONANCE_POINTS; ++i) {
    const Real offset = RESONANCE_SPAN * (2 * Real(i) / (RESONANCE_POINTS - 1) - 1);
    fit_at(w * (1 + zeta * offset));
  }
  const Real det = m11 * m22 - m12 * m12;
  const Real c1 = (r1 * m22 - r2 * m12) / det;
  const Real c2 = (m11 * r2 - m12 * r1) / det;
  const Real k = 1 + 2 * std::cos(w);  // V(q) = 1 - k q + k q^2 - q^3
  const std::array<Real, 4> v = {1, -k, k, -1};
  std::array<Real, ACCELERATION_TAPS> n{base[0], base[1], base[2], 0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    n[i] += c1 * v[i];
    n[i + 1] += c2 * v[i];
  }
  return n;
}

}  // namespace

SdofCoefficients sdof_coefficients(double fn_hz, double zeta, double rate_hz) {
  const Real z = zeta;
  const Real w = 2 * PI_REAL * static_cast<Real>(fn_hz) / static_cast<Real>(rate_hz);
  const Real decay = std::exp(-z * w);
  const Real a1 = -2 * decay * std::cos(w * std::sqrt(1 - z * z));
  const Real a2 = decay * decay;

  SdofCoefficients c;
  c.a1 = static_cast<double>(a1);
  c.a2 = static_cast<double>(a2);
  const std::array<Real, ACCELERATION_TAPS> b = acceleration_numerator(a1, a2, w, z);
  for (std::size_t i = 0; i < ACCELERATION_TAPS; ++i) c.b[i] = static_cast<double>(b[i]);
  // Relative displacement (sign left out: only its RMS is used), in units of
  // T^2 here and s^2 below: G(s) = 1 / (s^2 + 2 zeta w s + w^2); G(0) = 1 / w^2,
  // G(j w) = -j / (2 zeta w^2).
  const std::array<Real, 3> d =
      match_numerator(a1, a2, w, 1 / (w * w), Complex(0, -1 / (2 * z * w * w)));
  const Real t2 = 1 / (static_cast<Real>(rate_hz) * static_cast<Real>(rate_hz));
  for (std::size_t i = 0; i < DISPLACEMENT_TAPS; ++i) c.c[i] = static_cast<double>(d[i] * t2);
  return c;
}

}  // namespace kolmaren::record
