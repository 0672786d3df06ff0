// How sure a measured value is. The record is cut into CONFIDENCE_SEGMENTS
// contiguous segments of equal length while its responses are measured (one
// pass: the trackers keep each segment's damage and largest peak apart), and
// each whole-record value gets a two-sided 90 % interval from the segments'
// scatter:
//
// - a fatigue value D is the sum of the segments' damages d_i, n times
//   their mean; the mean's relative standard error is r = s_d / (mean
//   sqrt(n)) (s_d the segments' sample standard deviation). The interval is
//   Student's t on the logarithm (delta method, SE(ln D) = r): D exp(-t r)
//   to D exp(+t r), t the 95 % point of t with n - 1 degrees of freedom. In
//   dB it is symmetric, +/- (20 / b) log10(e) t r, a fatigue margin's dB;
//   it never goes below 0 as the interval on D itself would on a short
//   record of few large cycles.
// - the largest peak X is the largest of the segments' maxima, whose scatter
//   is that of a Gumbel variable: X = m + beta G, G of the standard Gumbel
//   distribution, m its mode (the most probable largest peak over the
//   record's length, the extreme response kolmaren gives a PSD). The
//   segments' maxima are Gumbel of the same scale beta (a maximum over n
//   times as many peaks only moves by beta ln n), so beta comes from them by
//   moments, beta = s sqrt(6) / pi; the interval of m is X - beta g_0.95 to
//   X - beta g_0.05, g_p = -ln(-ln p) the Gumbel's quantiles.
//
// A segment must hold MIN_SEGMENT_CYCLES of the oscillator for either to
// mean anything; rows with fewer have no interval.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "record/response.h"
#include "results/record_confidence.h"

namespace kolmaren::record {

// Eight segments: enough for the t point to settle (1.89 against 1.64 for
// infinitely many), few enough that a segment of a one-minute record still
// holds several seconds.
inline constexpr std::size_t CONFIDENCE_SEGMENTS = 8;
inline constexpr double CONFIDENCE_LEVEL = 0.9;
// Student's t, 95 % point, 7 degrees of freedom (CONFIDENCE_SEGMENTS - 1).
inline constexpr double STUDENT_T_95_7 = 1.894578605;
// The standard Gumbel distribution's 5 % and 95 % points, -ln(-ln p).
inline constexpr double GUMBEL_Q05 = -1.0971887003649;
inline constexpr double GUMBEL_Q95 = 2.9701952490421;
// Cycles of the oscillator (fn times the segment's length) a segment must
// hold: with fewer, its largest peak is far from the Gumbel form and its
// damage is a handful of cycles.
inline constexpr double MIN_SEGMENT_CYCLES = 25;

// The frames where segments 2 .. CONFIDENCE_SEGMENTS begin; none when the
// record is too short to cut.
std::vector<long long> segment_cuts(long long frames);

// The interval of a fatigue value `whole` (the sum of the segments'
// values) of exponent b from the segments' values; none when they hold no
// damage or are not CONFIDENCE_SEGMENTS.
std::optional<results::FatigueInterval> fatigue_interval(const std::vector<double>& segments, double whole, double b);

struct PeakInterval {
  double low = 0, high = 0;
};
// The interval of the most probable largest peak from the record's largest
// peak and the segments' largest peaks.
std::optional<PeakInterval> peak_interval(const std::vector<double>& segment_peaks, double whole_peak);

inline constexpr const char* CONFIDENCE_METHOD =
    "the record cut into 8 equal segments; fatigue: Student's t (7 degrees of freedom) on the log of the "
    "segments' mean damage, D exp(+/- 1.895 r), r = s / (mean sqrt(8)); largest peak: interval of the most "
    "probable largest peak, X - beta 2.970 to X + beta 1.097, beta = s sqrt(6) / pi of the segments' largest "
    "peaks (Gumbel); none where a segment holds fewer than 25 cycles";

// A channel's intervals, one row per measured natural frequency, as
// confidence.txt holds them (fatigue values scaled as kolmaren's).
results::RecordConfidence channel_confidence(const std::vector<ResponseValues>& responses,
                                             const std::vector<double>& exponents, double seconds);

}  // namespace kolmaren::record
