// The analysis of one record, whatever holds it (a file's reader, samples in
// memory): the checks of its rate and length, the first pass (damage told,
// statistics, Welch PSD), the second (the responses at every natural
// frequency within reach, spread over threads), and each channel's measured
// spectra with their spectral counterparts from its PSD. kolmaren-record
// writes them into a channel's folder; the Python module returns them as
// arrays.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/expected.h"
#include "record/messages.h"
#include "record/response.h"
#include "record/sources.h"
#include "record/survey.h"
#include "record/welch.h"

namespace kolmaren::record {

struct AnalysisSettings {
  double zeta = 0;
  std::vector<double> exponents{4.0, 6.4};
  std::optional<double> df_hz;  // the Welch resolution; default_resolution when none
  bool maximax = false;
  unsigned threads = 0;  // 0: one per core
};

struct ChannelAnalysis {
  std::size_t index = 0;  // in the record
  std::string label;      // as messages name it
  ChannelStatistics statistics;
  ChannelDamage damage;
  bool usable = true;  // not flat-lined
  Spectrum psd;
  Spectrum maximax;  // empty unless asked for and a group was complete
  double resolution_hz = 0;
  long long averages = 0;
  std::vector<ResponseValues> responses;  // one per natural frequency within reach, when usable
};

struct RecordAnalysis {
  double rate_hz = 0;
  long long frames = 0;
  double seconds() const { return static_cast<double>(frames) / rate_hz; }
  std::vector<double> fn_hz;  // kolmaren's natural frequencies within reach
  std::vector<ChannelAnalysis> channels;
  bool any_usable() const;
};

// The first pass: the record's rate, length and resolution checked (the
// reason names the record and ends "; not used"), every channel surveyed and
// its PSD taken, its damage told to `messages`.
Expected<RecordAnalysis> survey_record(Source& source, const AnalysisSettings& settings, Messages& messages);

// The second pass: every usable channel's response at every natural
// frequency within reach, its non-finite samples held and its mean removed.
Expected<void> measure_responses(Source& source, const AnalysisSettings& settings, RecordAnalysis& record);

// Why a record reaches no natural frequency at its rate; "" when it reaches one.
std::string reach_problem(const RecordAnalysis& record, const RecordInfo& info);

// A channel's measured spectra and, from its PSD's breakpoints as
// kolmaren-record writes them, their spectral counterparts.
struct MeasuredSpectra {
  std::vector<std::pair<double, double>> psd_points;  // the PSD file's breakpoints
  std::size_t dropped_levels = 0;                      // levels of 0 left out of them
  std::vector<double> fn_hz, response_grms, peak_g, relative_displacement_in;
  std::vector<double> spectral_response_grms;  // NaN where the PSD has too few levels
  bool spectral_missing = false;               // the PSD has too few levels for the spectral values
  // Per exponent, per natural frequency: the rainflow fatigue value in
  // kolmaren's convention, the spectral one, and 10 log10 of their ratio.
  std::vector<std::vector<double>> fatigue, spectral_fatigue, non_gaussian_db;
};

MeasuredSpectra measured_spectra(const ChannelAnalysis& channel, const AnalysisSettings& settings, double seconds);

// What a channel's spectra leave in doubt, each "" when nothing: a PSD of
// few averages, levels of 0 left out of its breakpoints, no spectral values.
struct ChannelProblems {
  std::string averages, dropped, spectral;
};
ChannelProblems channel_problems(const RecordInfo& info, const ChannelAnalysis& channel,
                                 const MeasuredSpectra& measured);

}  // namespace kolmaren::record
