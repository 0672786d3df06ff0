// The rainflow count, the filter, the response tracker and the Welch PSD
// against hand figures, closed forms and a direct transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "record/fatigue_scale.h"
#include "record/record_run.h"
#include "record/welch.h"
#include "spectrum/powers.h"
#include "spectrum/rainflow.h"
#include "record/response.h"
#include "record/sdof.h"
#include "record/welch.h"

namespace kolmaren::record {
namespace {

using spectrum::raise_all;
using spectrum::RainflowCounter;

constexpr double PI = std::numbers::pi;

// ASTM E1049-85, figure 6 and table 4: the history -2 1 -3 5 -1 3 -4 4 -2
// counts 0.5 cycle of range 3, 1.5 of 4, 0.5 of 6, 1 of 8 and 0.5 of 9.
TEST(Rainflow, AstmWorkedExample) {
  RainflowCounter counter({1.0, 2.0});
  std::vector<RainflowCounter::Cycle> cycles;
  counter.keep_cycles(&cycles);
  for (double p : {-2.0, 1.0, -3.0, 5.0, -1.0, 3.0, -4.0, 4.0, -2.0}) counter.add_reversal(p);
  counter.finish();
  std::map<double, double> by_range;
  for (const auto& c : cycles) by_range[c.range] += c.count;
  const std::map<double, double> expected{{3, 0.5}, {4, 1.5}, {6, 0.5}, {8, 1.0}, {9, 0.5}};
  EXPECT_EQ(by_range, expected);
  EXPECT_DOUBLE_EQ(counter.cycles(), 4.0);
  // sum of count (range / 2)^b by hand
  EXPECT_DOUBLE_EQ(counter.damage_sums()[0], 0.5 * 1.5 + 1.5 * 2 + 0.5 * 3 + 1 * 4 + 0.5 * 4.5);
  EXPECT_DOUBLE_EQ(counter.damage_sums()[1],
                   0.5 * 2.25 + 1.5 * 4 + 0.5 * 9 + 1 * 16 + 0.5 * 20.25);
}

// A long history of growing and shrinking cycles: the count keeps only the
// open reversals, and a constant-amplitude history counts one cycle per
// period.
TEST(Rainflow, ConstantAmplitudeCountsEveryCycleOnce) {
  RainflowCounter counter({4.0});
  const int periods = 100000;
  counter.add_reversal(0.0);
  for (int k = 0; k < periods; ++k) {
    counter.add_reversal(1.0);
    counter.add_reversal(-1.0);
  }
  counter.add_reversal(0.0);
  counter.finish();
  // 100000 periods of range 2, plus the half cycles from 0 and back to 0.
  EXPECT_NEAR(counter.cycles(), periods + 0.5, 1.0);
  EXPECT_NEAR(counter.damage_sums()[0], periods, 2.0);
}

// A slow reference count, written from the steps of ASTM E1049-85 5.4.4
// as the standard states them, on a list of the points not yet discarded
// with the starting point S kept by its own index:
//   1. read the next peak or valley; out of data: step 6;
//   2. fewer than three points: step 1; else X is the range of the newest
//      two points, Y the range of the two before;
//   3. X < Y: step 1; X >= Y: step 4;
//   4. Y contains S: step 5; else count Y as one cycle, discard both its
//      points, step 2;
//   5. count Y as one-half cycle, discard its first point, S moves to its
//      second point, step 2;
//   6. count each range not yet counted as one-half cycle.
std::vector<RainflowCounter::Cycle> reference_cycles(const std::vector<double>& history) {
  std::vector<RainflowCounter::Cycle> cycles;
  std::vector<double> points;
  std::size_t s = 0;  // the index of S in `points`
  for (double next : history) {
    points.push_back(next);  // step 1
    while (points.size() >= 3) {  // step 2
      const std::size_t n = points.size();
      const double x = std::fabs(points[n - 1] - points[n - 2]);
      const double y = std::fabs(points[n - 2] - points[n - 3]);
      if (x < y) break;  // step 3
      const bool y_holds_s = s == n - 3 || s == n - 2;
      if (!y_holds_s) {  // step 4
        cycles.push_back({y, 1.0});
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(n - 3),
                     points.begin() + static_cast<std::ptrdiff_t>(n - 1));
      } else {  // step 5
        cycles.push_back({y, 0.5});
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(n - 3));
        s = n - 3;  // Y's second point, now where its first was
      }
    }
  }
  for (std::size_t i = 1; i < points.size(); ++i) cycles.push_back({std::fabs(points[i] - points[i - 1]), 0.5});  // step 6
  return cycles;
}

// Sums of count (range / 2)^b over the cycles, with std::pow.
std::vector<double> reference_damage(const std::vector<RainflowCounter::Cycle>& cycles,
                                     const std::vector<double>& exponents, double& count) {
  std::vector<double> sums(exponents.size(), 0.0);
  count = 0;
  for (const auto& c : cycles) {
    count += c.count;
    for (std::size_t e = 0; e < exponents.size(); ++e) sums[e] += c.count * std::pow(c.range / 2, exponents[e]);
  }
  return sums;
}

std::vector<double> reference_damage(const std::vector<double>& history, const std::vector<double>& exponents,
                                     double& count) {
  return reference_damage(reference_cycles(history), exponents, count);
}

// The counted cycles as a multiset: (range, count) in order.
std::vector<std::pair<double, double>> sorted(const std::vector<RainflowCounter::Cycle>& cycles) {
  std::vector<std::pair<double, double>> pairs;
  for (const auto& c : cycles) pairs.emplace_back(c.range, c.count);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::vector<RainflowCounter::Cycle> counted(const std::vector<double>& history) {
  RainflowCounter counter({4.0});
  std::vector<RainflowCounter::Cycle> cycles;
  counter.keep_cycles(&cycles);
  for (double point : history) counter.add_reversal(point);
  counter.finish();
  return cycles;
}

// Histories counted by hand with the standard's steps, ties of X and Y
// among them (X >= Y counts Y: a full cycle here, where X > Y would leave
// two half cycles in the residue).
TEST(Rainflow, HandCountedHistoriesWithTies) {
  struct Case {
    std::vector<double> history;
    std::vector<std::pair<double, double>> cycles;  // (range, count), sorted
  };
  const std::vector<Case> cases = {
      // X = Y = 1 at the fourth point, Y does not hold S: one cycle of 1.
      {{1, -1, 0, -1}, {{1, 1.0}, {2, 0.5}}},
      // Equal ranges from the start: each Y holds S, so half cycles only.
      {{0, 2, 0, 2, 0}, {{2, 0.5}, {2, 0.5}, {2, 0.5}, {2, 0.5}}},
      // A tie closing a cycle inside a larger one: 3 1 3 within 0 .. 4.
      {{0, 4, 1, 3, 1, 4, 0}, {{2, 1.0}, {3, 1.0}, {4, 0.5}, {4, 0.5}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted(counted(c.history)), c.cycles);
    EXPECT_EQ(sorted(reference_cycles(c.history)), c.cycles);
  }
}

// A quantised history, where X and Y are often equal: the same cycles,
// full and half, as the standard's steps give.
TEST(Rainflow, QuantisedHistoryCountsTheStandardsCycles) {
  std::mt19937_64 random(5);
  std::uniform_int_distribution<int> step(1, 4);
  std::vector<double> history;
  int value = 0;
  for (int k = 0; k < 20000; ++k) {
    value += (k % 2 == 0 ? 1 : -1) * step(random);
    value = std::clamp(value, -8, 8);
    if (history.empty() || history.back() != value) history.push_back(value);
  }
  // Keep only reversals: drop a point between two moving the same way.
  std::vector<double> reversals;
  for (double point : history) {
    while (reversals.size() >= 2 &&
           (reversals.back() - reversals[reversals.size() - 2]) * (point - reversals.back()) > 0) {
      reversals.pop_back();
    }
    if (reversals.empty() || reversals.back() != point) reversals.push_back(point);
  }
  EXPECT_EQ(sorted(counted(reversals)), sorted(reference_cycles(reversals)));
}

// Memory: the open reversals of a history that stays within L levels are
// at most about 2 L (a rising then falling sequence of distinct ranges),
// however long it runs, also when it holds plateaus (equal points in a row).
TEST(Rainflow, OpenReversalsStayBoundedOnLongQuantisedAndPlateauedHistories) {
  constexpr int LEVELS = 16;
  std::mt19937_64 random(9);
  std::uniform_int_distribution<int> level(0, LEVELS - 1);
  std::uniform_int_distribution<int> hold(0, 3);
  RainflowCounter counter({4.0});
  std::size_t most_open = 0;
  double last = level(random);
  counter.add_reversal(last);
  for (int k = 0; k < 2'000'000; ++k) {
    const double next = level(random);
    for (int h = hold(random); h >= 0; --h) counter.add_reversal(next);  // a plateau of equal points
    most_open = std::max(most_open, counter.open_reversals());
    last = next;
  }
  counter.finish();
  EXPECT_LE(most_open, static_cast<std::size_t>(2 * LEVELS + 3));
  EXPECT_GT(counter.cycles(), 1e6);
}

// A random history of some thousand reversals, so that the counted
// amplitudes go through several of the batches in which their powers are
// taken: the sums and the count agree with the slow reference.
TEST(Rainflow, RandomHistoryMatchesASlowReference) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> normal(0, 1);
  std::vector<double> history;
  double value = 0;
  for (int k = 0; k < 5000; ++k) {
    // alternate up and down: every point a reversal
    value += (k % 2 == 0 ? 1 : -1) * std::fabs(normal(random));
    history.push_back(value);
  }
  const std::vector<double> exponents = {1.0, 3.0, 4.0, 6.4, 9.5};
  RainflowCounter counter(exponents);
  for (double point : history) counter.add_reversal(point);
  counter.finish();
  double cycles = 0;
  const std::vector<double> expected = reference_damage(history, exponents, cycles);
  EXPECT_EQ(counter.cycles(), cycles);
  for (std::size_t e = 0; e < exponents.size(); ++e) {
    EXPECT_NEAR(counter.damage_sums()[e] / expected[e], 1.0, 1e-13) << "b " << exponents[e];
  }
}

// The powers taken as vectors against std::pow, from subnormal bases to
// large ones and for exponents from 0.5 to 20; the ends of the range as
// IEEE arithmetic has them.
TEST(Powers, MatchStdPowAcrossTheRange) {
  std::vector<double> bases = {4.9e-324, 1e-310, 2.2250738585072014e-308, 1e-200, 1e-20, 0.001,
                               0.1, 0.5, 0.70710678118654752, 0.999999, 1.0, 1.0000001,
                               1.4142135623730951, 2.0, 3.7, 10.0, 12345.678, 1e15, 1e100};
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> decades(-30, 30);
  for (int k = 0; k < 200; ++k) bases.push_back(std::pow(10.0, decades(random)));
  for (double b : {0.5, 1.0, 3.0, 4.0, 6.4, 8.0, 12.7, 20.0}) {
    std::vector<double> out(bases.size());
    raise_all(bases.data(), bases.size(), b, out.data());
    for (std::size_t i = 0; i < bases.size(); ++i) {
      const double expected = std::pow(bases[i], b);
      if (std::isinf(expected)) {
        EXPECT_EQ(out[i], expected) << bases[i] << "^" << b;
        continue;
      }
      if (expected < 1e-300) {  // down among the subnormal numbers
        EXPECT_NEAR(out[i], expected, 1e-310) << bases[i] << "^" << b;
        continue;
      }
      // exp(b ln a) carries the rounding of b ln a into the result.
      const double tolerance = 4e-16 * (4 + std::fabs(b * std::log2(bases[i])));
      EXPECT_NEAR(out[i] / expected, 1.0, tolerance) << bases[i] << "^" << b;
    }
  }
  const double specials[] = {0.0, HUGE_VAL, std::nan(""), 1e300};
  double out[4];
  raise_all(specials, 4, 6.4, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], HUGE_VAL);
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_EQ(out[3], HUGE_VAL);  // 1e300^6.4 overflows
}

// The factor that puts the rainflow sum on kolmaren's scale, by its
// definition sqrt(pi/2) C_b / (2^(b/2) Gamma(1 + b/2)).
TEST(FatigueScale, KnownValues) {
  EXPECT_NEAR(rainflow_scale(4.0), std::sqrt(PI / 2), 1e-15);
  EXPECT_NEAR(rainflow_scale(6.4), std::sqrt(PI / 2) * 65.93 / (std::pow(2, 3.2) * std::tgamma(4.2)),
              1e-12);
  EXPECT_NEAR(rainflow_scale(6.4), 1.159, 0.0005);
  EXPECT_NEAR(rainflow_scale(3.0), std::sqrt(PI / 2), 1e-12);
}

double continuous_gain(double f, double fn, double zeta) {
  const std::complex<double> s(0, f / fn);
  return std::abs((1.0 + 2 * zeta * s) / (1.0 + 2 * zeta * s + s * s));
}

double digital_gain(const SdofCoefficients& c, double f, double rate) {
  const std::complex<double> q = std::polar(1.0, -2 * PI * f / rate);
  std::complex<double> numerator = 0, power = 1;
  for (double b : c.b) {
    numerator += b * power;
    power *= q;
  }
  return std::abs(numerator / (1.0 + c.a1 * q + c.a2 * q * q));
}

double continuous_displacement_gain(double f, double fn, double zeta) {
  const double wn = 2 * PI * fn;
  const std::complex<double> s(0, 2 * PI * f);
  return std::abs(1.0 / (s * s + 2 * zeta * wn * s + wn * wn));
}

double digital_displacement_gain(const SdofCoefficients& c, double f, double rate) {
  const std::complex<double> q = std::polar(1.0, -2 * PI * f / rate);
  return std::abs((c.c[0] + c.c[1] * q + c.c[2] * q * q) / (1.0 + c.a1 * q + c.a2 * q * q));
}

// The digital filter's frequency response against the continuous system's:
// the response RMS to white noise up to the Nyquist frequency (the integral
// of |H|^2), within 0.5 % up to a tenth of the rate for every Q from 1 (the
// hardest: the most response far from fn) to 50; exact at 0 Hz and at fn.
TEST(Sdof, WhiteNoiseResponseMatchesTheContinuousSystem) {
  const double rate = 10000;
  for (double q : {1.0, 2.0, 10.0, 50.0}) {
    for (double fn : {5.0, 100.0, 500.0, 700.0, 1000.0}) {
      const double zeta = 1 / (2 * q);
      const SdofCoefficients c = sdof_coefficients(fn, zeta, rate);
      double digital = 0, continuous = 0, digital_d = 0, continuous_d = 0;
      const int steps = 400000;
      for (int k = 1; k < steps; ++k) {
        const double f = rate / 2 * k / steps;
        digital += std::pow(digital_gain(c, f, rate), 2);
        continuous += std::pow(continuous_gain(f, fn, zeta), 2);
        digital_d += std::pow(digital_displacement_gain(c, f, rate), 2);
        continuous_d += std::pow(continuous_displacement_gain(f, fn, zeta), 2);
      }
      const std::string where = "Q " + std::to_string(q) + " fn " + std::to_string(fn);
      EXPECT_NEAR(std::sqrt(digital / continuous), 1.0, 0.005) << where;
      EXPECT_NEAR(std::sqrt(digital_d / continuous_d), 1.0, 0.005) << where;
      EXPECT_NEAR(digital_gain(c, 0.0, rate), 1.0, 1e-9) << where;
      EXPECT_NEAR(digital_gain(c, fn, rate), continuous_gain(fn, fn, zeta), 1e-9 * q) << where;
      EXPECT_NEAR(digital_displacement_gain(c, fn, rate) / continuous_displacement_gain(fn, fn, zeta),
                  1.0, 1e-9) << where;
    }
  }
}

// A sine of amplitude A at frequency f: after the start-up the response is
// a sine of amplitude |H(f)| A, so RMS |H| A / sqrt(2), peak |H| A, and f T
// cycles of range 2 |H| A, a rainflow sum f T (|H| A)^b. The start-up (the
// filter starts at rest) lasts a few 1 / (zeta 2 pi fn) and is the tolerance.
TEST(Response, SineOfKnownAmplitude) {
  struct Case { double rate, fn, f; };
  const Case cases[] = {{10000, 100, 100}, {10000, 1000, 1000}, {10000, 200, 100},
                        {2000, 50, 100}, {10000, 1000, 733}};
  const double q = 10, zeta = 1 / (2 * q), amplitude = 0.7, seconds = 40;
  for (const Case& k : cases) {
    ResponseTracker tracker(k.fn, zeta, k.rate, {4.0, 6.4});
    const auto n = static_cast<std::size_t>(seconds * k.rate);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = amplitude * std::sin(2 * PI * k.f * static_cast<double>(i) / k.rate);
    }
    tracker.process(x.data(), n / 2);
    tracker.process(x.data() + n / 2, n - n / 2);
    const ResponseValues v = tracker.finish();
    const double a = continuous_gain(k.f, k.fn, zeta) * amplitude;
    // Start-up: the response's envelope approaches a within about 3 time
    // constants; the share of the record it spoils is the tolerance.
    const double tau = 1 / (zeta * 2 * PI * k.fn);
    const double share = 3 * tau / seconds;
    const std::string where = "fn " + std::to_string(k.fn) + " f " + std::to_string(k.f);
    EXPECT_NEAR(v.response_rms / (a / std::sqrt(2)), 1.0, share + 0.005) << where;
    // At resonance the response builds up to its amplitude; elsewhere the
    // start-up's free vibration may add to the first peaks, never take away.
    if (k.f == k.fn) {
      EXPECT_NEAR(v.peak / a, 1.0, 0.005) << where;
    } else {
      EXPECT_GE(v.peak / a, 0.995) << where;
    }
    const double cycles = k.f * seconds;
    EXPECT_NEAR(v.damage_sums[0] / (cycles * std::pow(a, 4.0)), 1.0, 4 * share + 0.01) << where;
  }
}

// Memory: the open reversals stay few over a long random history.
TEST(Response, TrackerHandlesBlocksOfAnySize) {
  const double rate = 5000, fn = 300, zeta = 0.05;
  std::vector<double> x(100000);
  unsigned state = 12345;
  for (double& v : x) {
    state = state * 1103515245u + 12345u;
    v = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
  }
  ResponseTracker whole(fn, zeta, rate, {4.0});
  whole.process(x.data(), x.size());
  ResponseTracker pieces(fn, zeta, rate, {4.0});
  std::size_t at = 0;
  for (std::size_t step : {1, 1, 1, 7, 1000, 33333}) {
    pieces.process(x.data() + at, step);
    at += step;
  }
  pieces.process(x.data() + at, x.size() - at);
  const ResponseValues a = whole.finish(), b = pieces.finish();
  EXPECT_NEAR(a.response_rms, b.response_rms, 1e-12 * a.response_rms);
  EXPECT_EQ(a.peak, b.peak);
  EXPECT_EQ(a.damage_sums, b.damage_sums);
  EXPECT_EQ(a.cycles, b.cycles);
}

// The set filters trackers of a channel side by side in vector lanes; every
// lane must give what the tracker alone gives, bit for bit, whatever the
// number of trackers (a bank partly filled) and the block sizes.
TEST(Response, SetAgreesWithTrackersAloneBitForBit) {
  const double rate = 8000, zeta = 0.05;
  std::vector<double> x(50000), other(50000);
  unsigned state = 99;
  for (std::size_t i = 0; i < x.size(); ++i) {
    state = state * 1103515245u + 12345u;
    x[i] = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    other[i] = std::sin(0.01 * static_cast<double>(i)) + x[i] / 4;
  }
  const std::vector<double> fn = {5, 30, 100, 250, 410, 600, 777};  // a bank and a part
  ResponseSet set(2);
  std::vector<ResponseTracker> alone;
  for (std::size_t channel : {0, 1}) {
    for (double f : fn) {
      set.add(channel, ResponseTracker(f, zeta, rate, {4.0, 6.4}));
      alone.emplace_back(f, zeta, rate, std::vector<double>{4.0, 6.4});
    }
  }
  for (std::size_t at = 0, step = 7; at < x.size(); at += step, step = step * 3 + 1) {
    const std::size_t n = std::min(step, x.size() - at);
    const std::vector<std::vector<double>> block = {
        std::vector<double>(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + n)),
        std::vector<double>(other.begin() + static_cast<long>(at), other.begin() + static_cast<long>(at + n))};
    set.process(block, n);
    for (std::size_t t = 0; t < alone.size(); ++t) alone[t].process(block[t / fn.size()].data(), n);
  }
  const std::vector<ResponseValues> banked = set.finish();
  for (std::size_t t = 0; t < alone.size(); ++t) {
    const ResponseValues a = alone[t].finish();
    EXPECT_EQ(banked[t].response_rms, a.response_rms) << t;
    EXPECT_EQ(banked[t].relative_displacement, a.relative_displacement) << t;
    EXPECT_EQ(banked[t].peak, a.peak) << t;
    EXPECT_EQ(banked[t].damage_sums, a.damage_sums) << t;
    EXPECT_EQ(banked[t].cycles, a.cycles) << t;
  }
}

// The filter runs at the widest vectors the processor has; every width it
// can run at gives the same values to the last bit.
TEST(Response, EveryVectorWidthGivesTheSameValues) {
  const double rate = 8000, zeta = 0.05;
  std::vector<double> x(30000);
  std::mt19937_64 random(11);
  std::normal_distribution<double> normal(0, 1);
  for (double& v : x) v = normal(random);
  const std::vector<double> fn = {7, 40, 120, 333, 560, 800, 9, 15, 61};  // a bank and a part
  auto run = [&](std::size_t width) {
    EXPECT_TRUE(use_filter_width(width));
    ResponseSet set(1);
    for (double f : fn) set.add(0, ResponseTracker(f, zeta, rate, {4.0, 6.4}));
    set.process({x}, x.size());
    return set.finish();
  };
  const std::vector<std::size_t> widths = filter_widths();
  ASSERT_FALSE(widths.empty());
  EXPECT_EQ(widths.back(), 2u);
  const std::vector<ResponseValues> widest = run(widths.front());
  for (std::size_t width : widths) {
    const std::vector<ResponseValues> other = run(width);
    for (std::size_t t = 0; t < fn.size(); ++t) {
      EXPECT_EQ(other[t].response_rms, widest[t].response_rms) << width << " " << t;
      EXPECT_EQ(other[t].relative_displacement, widest[t].relative_displacement) << width << " " << t;
      EXPECT_EQ(other[t].peak, widest[t].peak) << width << " " << t;
      EXPECT_EQ(other[t].damage_sums, widest[t].damage_sums) << width << " " << t;
    }
  }
  use_filter_width(widths.front());
}


// The Welch PSD written out from its definition with a direct discrete
// Fourier transform: segments of n overlapping by half, mean removed,
// periodic Hann window, one-sided density 2 |X_k|^2 / (rate sum w^2 count),
// the Nyquist bin of an even n not doubled.
std::vector<double> direct_welch(const std::vector<double>& x, std::size_t n, double rate) {
  std::vector<double> w(n), sums(n / 2 + 1, 0.0);
  double power = 0;
  for (std::size_t i = 0; i < n; ++i) {
    w[i] = 0.5 - 0.5 * std::cos(2 * PI * static_cast<double>(i) / static_cast<double>(n));
    power += w[i] * w[i];
  }
  std::size_t count = 0;
  for (std::size_t start = 0; start + n <= x.size(); start += n / 2, ++count) {
    double mean = 0;
    for (std::size_t i = 0; i < n; ++i) mean += x[start + i];
    mean /= static_cast<double>(n);
    for (std::size_t k = 0; k <= n / 2; ++k) {
      std::complex<long double> sum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        // The angle from (i k mod n), so that it stays exact for long records.
        const long double angle = -2 * std::numbers::pi_v<long double> * static_cast<long double>((i * k) % n) /
                                  static_cast<long double>(n);
        sum += static_cast<long double>((x[start + i] - mean) * w[i]) * std::polar(1.0L, angle);
      }
      sums[k] += static_cast<double>(std::norm(sum));
    }
  }
  std::vector<double> level;
  for (std::size_t k = 1; k <= n / 2; ++k) {
    const bool nyquist = n % 2 == 0 && k == n / 2;
    level.push_back((nyquist ? 1.0 : 2.0) * sums[k] / (rate * power * static_cast<double>(count)));
  }
  return level;
}

// Lengths of small factors (transformed directly, real or complex), and
// lengths with a large prime factor (through the chirp), odd and even.
TEST(Welch, MatchesADirectTransformForEvenOddAndPrimeLengths) {
  constexpr double RATE_HZ = 1000;
  std::mt19937_64 random(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(2000);
  for (double& sample : x) sample = 0.3 + noise(random);  // an offset the mean removal takes out
  for (std::size_t n : {64u, 96u, 100u, 45u, 61u, 127u, 122u, 2u, 3u}) {
    SCOPED_TRACE("segment of " + std::to_string(n));
    WelchPsd welch(n, RATE_HZ, false);
    // Fed in uneven blocks, as a reader hands them over.
    for (std::size_t at = 0; at < x.size(); at += 37) welch.add(x.data() + at, std::min<std::size_t>(37, x.size() - at));
    const Spectrum psd = welch.psd();
    const std::vector<double> expected = direct_welch(x, n, RATE_HZ);
    ASSERT_EQ(psd.level.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_DOUBLE_EQ(psd.freq_hz[k], static_cast<double>(k + 1) * RATE_HZ / static_cast<double>(n));
      EXPECT_NEAR(psd.level[k], expected[k], 1e-12 * expected[k]) << "bin " << k + 1;
    }
  }
}


// Resolutions whose segments are too short to be a PSD or too long to hold
// (over all channels) are refused, at the bounds to the sample; no
// resolution, however extreme, overflows the segment length.
TEST(Segments, ResolutionsWithinTheirBounds) {
  struct Case { double rate, df; std::size_t channels; const char* says; };  // says: empty when usable
  const Case cases[] = {
      {4000, 1, 2, ""},
      {8, 1, 1, ""},
      {7, 1, 1, "segments of 7 samples; at least 8 are needed"},
      {4194304, 1, 1, ""},                                                  // 2^22 samples, one channel
      {4194304, 1, 2, "at most 4194304 samples are held at once"},         // twice that
      {2048, 0.5, 1024, ""},                                               // 2^22 over all: held
      {2048, 0.5, 1025, "segments of 4096 samples for 1025 channels"},
      {1e7, 1e-300, 1, "at most 4194304 samples"},
      {1e7, 1e300, 1, "segments of 0 samples"},
  };
  for (const Case& c : cases) {
    const std::string problem = resolution_problem(c.rate, c.df, c.channels);
    if (*c.says == '\0') {
      EXPECT_EQ(problem, "") << c.rate << " " << c.df;
    } else {
      EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
    const std::size_t n = segment_length(c.rate, c.df);
    EXPECT_GE(n, 2u);
    EXPECT_LE(static_cast<double>(n), 1e15);
  }
}

// The default resolution keeps every channel's segment within the bound:
// at 10 MHz, 256 channels take segments of 10 000 samples (1 000 Hz; 500 Hz
// would hold 5.12 million samples), one channel 2 million (5 Hz; 2 Hz would
// hold 5 million).
TEST(Segments, DefaultResolutionFitsTheBound) {
  EXPECT_DOUBLE_EQ(default_resolution(1e7, 1000000000, 256), 1000);
  EXPECT_DOUBLE_EQ(default_resolution(1e7, 1000000000, 1), 5);
  EXPECT_DOUBLE_EQ(default_resolution(4000, 400000, 1), 1);
}

// Blocks of many channels are shorter: a block holds at most 2^20 samples.
TEST(Segments, BlocksShortenWithChannels) {
  EXPECT_EQ(block_frames(1), 65536u);
  EXPECT_EQ(block_frames(16), 65536u);
  EXPECT_EQ(block_frames(17), 1048576u / 17);
  EXPECT_EQ(block_frames(256), 4096u);
}

}  // namespace
}  // namespace kolmaren::record
