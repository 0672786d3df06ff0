// What a test must do to cover a field environment, written once: the margin
// every metric must reach, the life factor the fatigue values must reach
// besides, the band of natural frequencies judged and the over-test
// threshold; and what that asks of a test at each natural frequency, from
// which kolmaren-tailor searches its profile and by which kolmaren-compare
// and kolmaren-tailor judge one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "judge/test_levels.h"
#include "results/response_spectra.h"

namespace kolmaren::judge {

struct Requirement {
  double margin_db = 0.0;    // every metric, as an equivalent PSD level
  double life_factor = 1.0;  // fatigue: the test must do this many field lives
  std::optional<double> band_low_hz;  // rows judged: fn in [low, high]
  std::optional<double> band_high_hz;
  double overtest_db = 6.0;  // test's extreme response above the field's by more than this
  // The band asked for, where the band above was narrowed to what the
  // environment holds (a record's spectra end at a tenth of its sample
  // rate): the verdict is then for part of it only. Unset: the band above.
  std::optional<double> asked_low_hz;
  std::optional<double> asked_high_hz;
  // The test level named (--level), whose margin this is unless --margin
  // took its place; none when the margin was given alone.
  const TestLevel* level = nullptr;
  bool margin_overridden = false;

  // The fatigue margin required with exponent b: the margin plus the life
  // factor as an equivalent PSD level, (20 / b) log10 L dB.
  double fatigue_db(double exponent) const;
  bool in_band(double fn_hz) const;

  // The fatigue value of exponent b a test must reach where the field's is
  // `field`: field L 10^(b margin / 20), since the value grows with R^b and
  // R^2 with the PSD.
  double required_fatigue(double field, double exponent) const;
  // The response or extreme response a test must reach where the field's is
  // `field`: field 10^(margin / 20).
  double required_amplitude(double field) const;
};

// What asks the most of the test at a row: the metric ("response",
// "extreme response", "fatigue b=4") and the index of its value in the
// field's spectra (the fatigue spectrum; 0 for the others).
struct Driver {
  std::string metric;
  std::size_t fatigue = 0;
  bool operator==(const Driver&) const = default;
};

// What a test of the given duration must reach at each natural frequency of
// the field's spectra, at the field's Q.
struct Demand {
  std::vector<bool> judged;                // in the band
  std::vector<double> required_response;   // R for the response and the extreme response
  std::vector<std::vector<double>> required_fatigue;  // per fatigue spectrum of the field, per row
  std::vector<double> required_r2;         // R^2 every metric asks for, the largest; NaN where unknown
  // The largest R^2 whose extreme response stays within the over-test
  // threshold of the field's: +inf where the field has no extreme response
  // (or the row is not judged).
  std::vector<double> allowed_r2;
  std::vector<Driver> driver;
};

// The largest response R a test of `test_seconds` may have at fn whose
// extreme response stays within `overtest_db` of the field's `field_peak`;
// +inf where the test's extreme response is not defined (fn T too small).
double allowed_response(double field_peak, double fn_hz, double test_seconds, double overtest_db);

// Every row in the band judged; a row where a fatigue value is not a number
// asks for a response that is not a number (nothing is known there).
Demand test_demand(const results::ResponseSpectra& field, double test_seconds, const Requirement& requirement);

}  // namespace kolmaren::judge
