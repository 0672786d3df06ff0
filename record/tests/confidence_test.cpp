// How sure a measured value is: the interval formulas against hand figures
// and the distributions' own quantiles, the segments against the whole
// record, and the intervals' coverage over repeated Gaussian records of one
// PSD (about 90 % of the true values inside).
#include <gtest/gtest.h>

#include <boost/math/distributions/students_t.hpp>
#include <kissfft/kissfft.hh>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "record/analysis.h"
#include "record/confidence.h"
#include "record/memory_source.h"
#include "record/response.h"
#include "results/record_confidence.h"

namespace kolmaren::record {
namespace {

TEST(ConfidenceFormula, ConstantsAreTheDistributionsQuantiles) {
  const boost::math::students_t t(static_cast<double>(CONFIDENCE_SEGMENTS - 1));
  EXPECT_NEAR(STUDENT_T_95_7, boost::math::quantile(t, 0.5 + CONFIDENCE_LEVEL / 2), 1e-8);
  EXPECT_NEAR(GUMBEL_Q05, -std::log(-std::log(0.5 - CONFIDENCE_LEVEL / 2)), 1e-12);
  EXPECT_NEAR(GUMBEL_Q95, -std::log(-std::log(0.5 + CONFIDENCE_LEVEL / 2)), 1e-12);
}

// Segments of damage 1 .. 8: mean 4.5, s = sqrt(42 / 7) = sqrt(6), r =
// sqrt(6) / (4.5 sqrt(8)) = 0.19245, t r = 1.8946 x 0.19245 = 0.36461; the
// whole, 36, from 36 e^-0.36461 = 25.0008 to 36 e^0.36461 = 51.838; at b = 4
// (20 / 4) log10(e) 0.36461 = 0.79174 dB.
TEST(ConfidenceFormula, FatigueIntervalAgainstHandFigures) {
  const std::vector<double> segments = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::optional<results::FatigueInterval> f = fatigue_interval(segments, 36, 4);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->low, 25.0008, 1e-3);
  EXPECT_NEAR(f->high, 51.838, 1e-3);
  EXPECT_NEAR(f->half_width_db, 0.79174, 1e-4);
  // The dB scales as 1 / b; the bounds do not depend on it.
  EXPECT_NEAR(fatigue_interval(segments, 36, 8)->half_width_db, 0.79174 / 2, 1e-4);
  // No interval without damage, or from another count of segments.
  EXPECT_FALSE(fatigue_interval(std::vector<double>(8, 0.0), 0, 4));
  EXPECT_FALSE(fatigue_interval({1, 2, 3}, 6, 4));
}

// Peaks of 3 four times and 5 four times: s = sqrt(8 / 7) = 1.06905, beta =
// s sqrt(6) / pi = 0.83353; the largest, 5, gives 5 - 2.97020 x 0.83353 =
// 2.52425 to 5 + 1.09719 x 0.83353 = 5.91454.
TEST(ConfidenceFormula, PeakIntervalAgainstHandFigures) {
  const std::optional<PeakInterval> p = peak_interval({3, 3, 3, 3, 5, 5, 5, 5}, 5);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->low, 2.52425, 1e-4);
  EXPECT_NEAR(p->high, 5.91454, 1e-4);
  EXPECT_FALSE(peak_interval({3, 5}, 5));
}

TEST(ConfidenceFile, WrittenAndReadBack) {
  results::RecordConfidence c;
  c.segments = 8;
  c.segment_s = 1.25;
  c.exponents = {4, 6.4};
  c.method = "by hand";
  c.rows.push_back({10, 1.5, std::nan(""), std::nan(""), {{2, std::nan(""), std::nan(""), std::nan("")}, {3, 1, 9, 2}}});
  c.rows.push_back({12.5, 2, 1, 3, {{2, 1, 4, 1.5}, {5, 4, 6, 0.5}}});
  const std::string text = results::format_record_confidence(c);
  const Expected<results::RecordConfidence> back = results::parse_record_confidence(text, "c.txt");
  ASSERT_TRUE(back) << back.reason();
  ASSERT_EQ(back->rows.size(), 2u);
  EXPECT_EQ(back->segments, 8);
  EXPECT_DOUBLE_EQ(back->segment_s, 1.25);
  EXPECT_TRUE(std::isnan(back->rows[0].peak_low_g));
  EXPECT_DOUBLE_EQ(back->rows[1].fatigue[1].half_width_db, 0.5);
  EXPECT_EQ(back->row_at(12.5), &back->rows[1]);
  EXPECT_EQ(back->row_at(11), nullptr);
  EXPECT_EQ(back->exponent_index(6.4), 1u);
  EXPECT_NEAR(back->rows[1].peak_db_above(), 20 * std::log10(1.5), 1e-12);
  // Damaged copies are refused with the line named.
  struct Damage { std::string from, to, says; };
  const std::vector<Damage> damages = {
      {"12.5 2 1 3", "12.5 2 1", "fields"},
      {"12.5 2 1 3", "12.5 x 1 3", "not a number"},
      {"# rows: 2", "# rows: 3", "rows"},
      {"fatigue_b6.4", "fatigue_b6", "columns"},
  };
  for (const Damage& d : damages) {
    std::string damaged = text;
    damaged.replace(damaged.find(d.from), d.from.size(), d.to);
    const Expected<results::RecordConfidence> read = results::parse_record_confidence(damaged, "c.txt");
    ASSERT_FALSE(read) << d.to;
    EXPECT_NE(read.reason().find(d.says), std::string::npos) << read.reason();
  }
}

// Gaussian records of one PSD: every line of a periodic spectrum with a
// complex Gaussian amplitude of the PSD's variance, so that each record is a
// stationary Gaussian history, independent of the others.
constexpr double RATE = 2048;
constexpr std::size_t SAMPLES = 1 << 15;  // 16 s: segments of 2 s
constexpr double PSD_LEVEL = 0.01;         // G^2/Hz, flat from 20 to 500 Hz
constexpr double BAND_LOW = 20, BAND_HIGH = 500;

std::vector<double> gaussian_record(std::mt19937_64& random) {
  std::normal_distribution<double> normal(0, 1);
  const double df = RATE / static_cast<double>(SAMPLES);
  std::vector<std::complex<double>> spectrum(SAMPLES);
  for (std::size_t k = 1; k < SAMPLES / 2; ++k) {
    const double f = static_cast<double>(k) * df;
    if (f < BAND_LOW || f > BAND_HIGH) continue;
    // Each of the two quadratures carries half the line's mean square,
    // PSD df, split again between X_k and its conjugate.
    const double sd = std::sqrt(PSD_LEVEL * df) / 2;
    spectrum[k] = {sd * normal(random), sd * normal(random)};
    spectrum[SAMPLES - k] = std::conj(spectrum[k]);
  }
  std::vector<std::complex<double>> history(SAMPLES);
  kissfft<double>(SAMPLES, true).transform(spectrum.data(), history.data());
  std::vector<double> x(SAMPLES);
  for (std::size_t i = 0; i < SAMPLES; ++i) x[i] = history[i].real();
  return x;
}

RecordAnalysis analyse(const std::vector<double>& x, const AnalysisSettings& settings) {
  SampleLayout layout{x.data(), SampleType::f64, static_cast<long long>(x.size()), 1, sizeof(double), 0};
  MemorySource source(layout, RATE, "synthetic");
  Messages messages;
  Expected<RecordAnalysis> record = survey_record(source, settings, messages);
  EXPECT_TRUE(record) << record.reason();
  EXPECT_TRUE(measure_responses(source, settings, *record));
  return std::move(*record);
}

// Cutting the record into segments leaves the whole record's values as they
// were, bit for bit, and the segments' damage adds up to the whole's.
TEST(ConfidenceSegments, WholeRecordUnchangedAndSegmentsAddUp) {
  std::mt19937_64 random(7);
  const std::vector<double> x = gaussian_record(random);
  const std::vector<double> exponents = {4, 6.4};
  ResponseTracker whole(120, 0.05, RATE, exponents);
  whole.process(x.data(), x.size());
  const ResponseValues w = whole.finish();
  ResponseSet set(1);
  set.add(0, ResponseTracker(120, 0.05, RATE, exponents));
  const std::vector<std::vector<double>> block = {x};
  std::size_t done = 0;
  for (long long cut : segment_cuts(static_cast<long long>(x.size()))) {
    set.process(block, done, static_cast<std::size_t>(cut) - done);
    set.end_segment();
    done = static_cast<std::size_t>(cut);
  }
  set.process(block, done, x.size() - done);
  const ResponseValues s = set.finish().front();
  EXPECT_EQ(s.damage_sums, w.damage_sums);
  EXPECT_EQ(s.peak, w.peak);
  EXPECT_EQ(s.response_rms, w.response_rms);
  ASSERT_EQ(s.segment_damage_sums.size(), CONFIDENCE_SEGMENTS);
  ASSERT_EQ(s.segment_peak.size(), CONFIDENCE_SEGMENTS);
  double largest = 0;
  for (double p : s.segment_peak) largest = std::max(largest, p);
  EXPECT_EQ(largest, w.peak);
  for (std::size_t e = 0; e < exponents.size(); ++e) {
    double sum = 0;
    for (const std::vector<double>& segment : s.segment_damage_sums) {
      EXPECT_GT(segment[e], 0);
      sum += segment[e];
    }
    EXPECT_NEAR(sum, w.damage_sums[e], 1e-12 * w.damage_sums[e]);
  }
}

// Repeated records: the true fatigue value is the mean over all records
// (the record's value is a sum of damages, unbiased); the true extreme
// response the most probable largest peak, the mode of the records' peaks
// (their mean less Euler's gamma times the Gumbel scale of their spread).
// Rows within the band, each record's intervals counted at each.
TEST(ConfidenceCoverage, AboutNinetyPercentOfTrueValuesInside) {
  constexpr int RECORDS = 36;
  AnalysisSettings settings;
  settings.zeta = 0.05;
  settings.threads = 1;
  std::mt19937_64 random(2024);
  std::vector<results::RecordConfidence> intervals;
  std::vector<double> fn;
  for (int r = 0; r < RECORDS; ++r) {
    const RecordAnalysis record = analyse(gaussian_record(random), settings);
    fn = record.fn_hz;
    intervals.push_back(channel_confidence(record.channels.front().responses, settings.exponents, record.seconds()));
  }
  int fatigue_inside = 0, fatigue_counted = 0, peak_inside = 0, peak_counted = 0;
  for (std::size_t j = 0; j < fn.size(); ++j) {
    if (fn[j] < 2 * BAND_LOW || fn[j] > BAND_HIGH / 2.5) continue;
    for (std::size_t k = 0; k < settings.exponents.size(); ++k) {
      double truth = 0;
      for (const auto& c : intervals) truth += c.rows[j].fatigue[k].value / RECORDS;
      for (const auto& c : intervals) {
        const results::FatigueInterval& f = c.rows[j].fatigue[k];
        ASSERT_TRUE(std::isfinite(f.low)) << fn[j];
        fatigue_inside += f.low <= truth && truth <= f.high;
        ++fatigue_counted;
      }
    }
    double mean = 0, squares = 0;
    for (const auto& c : intervals) mean += c.rows[j].peak_g / RECORDS;
    for (const auto& c : intervals) squares += (c.rows[j].peak_g - mean) * (c.rows[j].peak_g - mean);
    const double beta = std::sqrt(squares / (RECORDS - 1)) * std::sqrt(6.0) / std::numbers::pi;
    const double mode = mean - std::numbers::egamma * beta;
    for (const auto& c : intervals) {
      peak_inside += c.rows[j].peak_low_g <= mode && mode <= c.rows[j].peak_high_g;
      ++peak_counted;
    }
  }
  ASSERT_GT(fatigue_counted, 10 * RECORDS);
  const double fatigue_share = static_cast<double>(fatigue_inside) / fatigue_counted;
  const double peak_share = static_cast<double>(peak_inside) / peak_counted;
  RecordProperty("fatigue_coverage", std::to_string(fatigue_share));
  RecordProperty("peak_coverage", std::to_string(peak_share));
  std::printf("coverage: fatigue %.3f of %d, peak %.3f of %d\n", fatigue_share, fatigue_counted, peak_share, peak_counted);
  EXPECT_GE(fatigue_share, 0.78);
  EXPECT_LE(fatigue_share, 0.98);
  EXPECT_GE(peak_share, 0.78);
  EXPECT_LE(peak_share, 0.98);
}

}  // namespace
}  // namespace kolmaren::record
