#include "record/sdof.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace kolmaren::record {

namespace {

using Real = long double;  // the design loses digits to 1 - pole near 0 Hz
using Complex = std::complex<Real>;

// Numerator n0 + n1 q + n2 q^2 (q = exp(-j w), w = 2 pi fn T) whose ratio to
// the denominator equals `dc_gain` at q = 1 and `at_fn` at fn:
//   n0 + n1 + n2 = dc_gain D(1)
//   n0 + n1 q + n2 q^2 = at_fn D(q)
// Subtracting the first from the second leaves two real equations in n1, n2
// whose determinant is 4 sin(w) sin^2(w/2).
void match_numerator(Real a1, Real a2, Real w, Real dc_gain, Complex at_fn, double& n0,
                     double& n1, double& n2) {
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
  const Real x1 = (re * sin_2w - cos_2w_minus_1 * im) / det;
  const Real x2 = (cos_w_minus_1 * im - sin_w * re) / det;
  n1 = static_cast<double>(x1);
  n2 = static_cast<double>(x2);
  n0 = static_cast<double>(sum - x1 - x2);
}

}  // namespace

SdofCoefficients sdof_coefficients(double fn_hz, double zeta, double rate_hz) {
  const Real pi = std::numbers::pi_v<Real>;
  const Real z = zeta;
  const Real wn = 2 * pi * static_cast<Real>(fn_hz);
  const Real t = 1 / static_cast<Real>(rate_hz);
  const Real wd = wn * std::sqrt(1 - z * z);
  const Real decay = std::exp(-z * wn * t);
  const Real a1 = -2 * decay * std::cos(wd * t);
  const Real a2 = decay * decay;

  SdofCoefficients c;
  c.a1 = static_cast<double>(a1);
  c.a2 = static_cast<double>(a2);
  const Real w = wn * t;
  // Absolute acceleration: H(s) = (2 zeta wn s + wn^2) / (s^2 + 2 zeta wn s + wn^2);
  // H(0) = 1, H(j wn) = 1 - j / (2 zeta).
  match_numerator(a1, a2, w, 1, Complex(1, -1 / (2 * z)), c.b0, c.b1, c.b2);
  // Relative displacement (sign left out: only its RMS is used):
  // G(s) = 1 / (s^2 + 2 zeta wn s + wn^2); G(0) = 1 / wn^2, G(j wn) = -j / (2 zeta wn^2).
  match_numerator(a1, a2, w, 1 / (wn * wn), Complex(0, -1 / (2 * z * wn * wn)), c.c0, c.c1,
                  c.c2);
  return c;
}

}  // namespace kolmaren::record
