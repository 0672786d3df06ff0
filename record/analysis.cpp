/*
 * Analyses one record in two passes over a rewindable `Source`, checking its rate, length and
 * Welch resolution before anything is read. `survey_record` reads every block once, feeding each
 * channel's survey and Welch PSD, reports each channel's damage and fixes which natural
 * frequencies are within reach. `measure_responses` must follow it because it uses each channel's
 * mean, usability and `fn_hz`: it rewinds, holds non-finite samples, removes the mean and feeds
 * the response trackers through `SegmentedFeed`. `measured_spectra` and `channel_problems` then
 * turn one channel's results into measured and spectral values and the doubts about them.
 */
#include "record/analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "cli/formatted.h"
#include "record/confidence.h"
#include "record/fatigue_scale.h"
#include "record/record_run.h"
#include "record/spectral.h"
#include "results/record_spectra.h"
#include "spectrum/analysis.h"
#include "spectrum/decibels.h"
#include "spectrum/exact_response.h"
#include "spectrum/fatigue.h"

namespace kolmaren::record {

namespace {

using cli::formatted;

// Every number in a message goes through this, at four significant digits.
std::string g(double value) { return formatted("%.4g", value); }

// With one channel the file stem alone names it; otherwise an unnamed channel takes the stem and
// its one-based index, so channel 1 of "run" becomes "run_ch2".
std::string channel_label(const RecordInfo& info, std::size_t c) {
  const std::string stem = info.file.stem().string();
  if (info.channel_names.size() == 1) return stem;
  const std::string& named = info.channel_names[c];
  return named.empty() ? stem + "_ch" + std::to_string(c + 1) : named;
}

// Non-finite samples are replaced by the last finite one, as the survey did
// on the first pass; then the mean comes off.
void prepare(std::vector<double>& samples, double mean, double& held) {
  // `held` persists across calls, so a non-finite sample at the start of a block takes the last
  // finite one of the previous block; seeded with the mean, a leading non-finite sample ends as 0.
  // With mean 2 and held 2, [NaN, 3] becomes [0, 1].
  for (double& x : samples) {
    if (std::isfinite(x)) {
      held = x;
    } else {
      x = held;
    }
    x -= mean;
  }
}

// Sample numbers are shown one-based and times from the zero-based index, so sample 999 at 1000 Hz
// reads "sample 1000 (0.999 s)".
void tell_damage(const RecordInfo& info, const ChannelAnalysis& ch, double rate, Messages& messages) {
  const ChannelDamage& d = ch.damage;
  const std::string where = info.file.string() + " channel " + ch.label;
  auto at = [&](long long sample) {
    return "sample " + std::to_string(sample + 1) + " (" + g(static_cast<double>(sample) / rate) +
           " s)";
  };
  if (d.non_finite > 0) {
    messages.problem(where + ": " + std::to_string(d.non_finite) +
                     " samples are not finite numbers, the first at " + at(d.first_non_finite) +
                     "; each is replaced by the finite sample before it");
  }
  // A flat channel gets no clipping or stretch reports, since it is not used at all.
  if (d.flat) {
    messages.problem(where + ": flat-lined (" +
                     (ch.statistics.finite == 0
                          ? std::string("no finite sample")
                          : "every sample " + g(ch.statistics.max)) +
                     "); not used");
    return;
  }
  if (d.clipped_stretches > 0) {
    std::string list;
    for (const Stretch& s : d.clipped) {
      list += (list.empty() ? "" : ", ") + at(s.first) + " for " + std::to_string(s.length) +
              " samples at " + g(s.value);
    }
    // The listed stretches may be fewer than the count; ", ..." marks that the list is cut short.
    messages.problem(where + ": clipped? " + std::to_string(d.clipped_stretches) +
                     " stretches (" + std::to_string(d.clipped_samples) +
                     " samples) held at the channel's extreme value: " + list +
                     (d.clipped_stretches > static_cast<long long>(d.clipped.size()) ? ", ..." : "") +
                     "; used as they are");
  }
  if (d.flat_stretch_count > 0) {
    std::string list;
    for (const Stretch& s : d.flat_stretches) {
      list += (list.empty() ? "" : ", ") + at(s.first) + " for " + std::to_string(s.length) +
              " samples (" + g(static_cast<double>(s.length) / rate) + " s) at " + g(s.value);
    }
    // Unlike the clipped list this one may be empty, and then neither the colon nor ", ..." is
    // written.
    messages.problem(where + ": flat-lined for a while? " + std::to_string(d.flat_stretch_count) +
                     " stretches (" + std::to_string(d.flat_stretch_samples) + " samples) held at one value for " +
                     g(FLAT_MIN_SECONDS) + " s or more" + (list.empty() ? "" : ": " + list) +
                     (!list.empty() && d.flat_stretch_count > static_cast<long long>(d.flat_stretches.size())
                          ? ", ..."
                          : "") +
                     "; used as they are");
  }
}

// Why the record cannot be analysed at all at its rate and length.
std::string record_problem(const RecordInfo& info, const AnalysisSettings& settings) {
  const double rate = info.rate_hz;
  // The checks run in order and the first that fails is the one reported.
  if (info.frames < 2) return "fewer than two samples";
  const std::size_t channel_count = info.channel_names.size();
  // The negated test also rejects a NaN rate, which would pass a plain out-of-range comparison.
  if (!(rate >= MIN_RATE_HZ && rate <= MAX_RATE_HZ)) {
    return "a rate of " + g(rate) + " Hz, outside " + formatted("%.10g", MIN_RATE_HZ) + " to " +
           formatted("%.10g", MAX_RATE_HZ) + " Hz";
  }
  // The resolution is derived exactly as `survey_record` derives it, so the segment checked here
  // is the one the PSD will use.
  const double df = settings.df_hz ? *settings.df_hz : default_resolution(rate, info.frames, channel_count);
  if (std::string problem = resolution_problem(rate, df, channel_count); !problem.empty()) return problem;
  const std::size_t nfft = segment_length(rate, df);
  if (welch_averages(info.frames, nfft) == 0) {
    // Without one whole segment there is no PSD at all: its folder would
    // hold an empty breakpoint file and spectra of a few samples.
    return std::to_string(info.frames) + " samples make no Welch segment of " + std::to_string(nfft) +
           " samples (df " + g(rate / static_cast<double>(nfft)) + " Hz); not used" +
           (settings.df_hz ? " (a coarser --df takes shorter segments)" : "");
  }
  return {};
}

// Blocks into the trackers, each cut where a segment of the record ends
// (the trackers' values do not depend on where blocks are cut).
class SegmentedFeed {
 public:
  SegmentedFeed(ResponseSet& set, std::vector<long long> cuts) : set_(set), cuts_(std::move(cuts)) {}
  // Cuts are absolute frame indices taken in order from `next_`; each cut inside this block, or at
  // its very end, splits it. With 1000 frames fed, a block of 500 and a cut at 1200, frames 0–200
  // are processed, the segment ends, then 200–500 follow; a cut at exactly `fed_` ends a segment
  // with no new frames.
  void process(const std::vector<std::vector<double>>& block, std::size_t count) {
    std::size_t done = 0;
    while (next_ < cuts_.size() && cuts_[next_] <= fed_ + static_cast<long long>(count)) {
      const std::size_t cut = static_cast<std::size_t>(cuts_[next_] - fed_);
      if (cut > done) set_.process(block, done, cut - done);
      set_.end_segment();
      done = cut;
      ++next_;
    }
    if (count > done) set_.process(block, done, count - done);
    fed_ += static_cast<long long>(count);
  }

 private:
  ResponseSet& set_;
  std::vector<long long> cuts_;
  std::size_t next_ = 0;
  long long fed_ = 0;  // frames fed so far
};

}  // namespace

// False when the record has no channels.
bool RecordAnalysis::any_usable() const {
  return std::any_of(channels.begin(), channels.end(), [](const ChannelAnalysis& c) { return c.usable; });
}

Expected<RecordAnalysis> survey_record(Source& source, const AnalysisSettings& settings, Messages& messages) {
  const RecordInfo& info = source.info();
  if (std::string problem = record_problem(info, settings); !problem.empty()) {
    // The segment's problem says "not used" before its hint.
    const bool told = problem.find("; not used") != std::string::npos;
    return unexpected(info.file.string() + ": " + problem + (told ? "" : "; not used"));
  }
  const double rate = info.rate_hz;
  const std::size_t channel_count = info.channel_names.size();
  const double df = settings.df_hz ? *settings.df_hz : default_resolution(rate, info.frames, channel_count);
  const std::size_t nfft = segment_length(rate, df);

  // Each channel has its own survey and PSD, and both are fed the same block so they see identical
  // samples.
  std::vector<std::unique_ptr<ChannelSurvey>> surveys;
  std::vector<std::unique_ptr<WelchPsd>> welch;
  for (std::size_t c = 0; c < channel_count; ++c) {
    surveys.push_back(std::make_unique<ChannelSurvey>(info.frames, rate));
    welch.push_back(std::make_unique<WelchPsd>(nfft, rate, settings.maximax));
  }
  source.rewind();
  std::vector<std::vector<double>> block;
  // `read` returns the frames it read; 0 ends the pass, and a failure is checked only after the
  // loop.
  while (source.read(block, block_frames(channel_count)) > 0) {
    for (std::size_t c = 0; c < channel_count; ++c) {
      surveys[c]->add(block[c].data(), block[c].size());
      welch[c]->add(block[c].data(), block[c].size());
    }
  }
  // A failed read discards everything gathered so far rather than returning statistics of part of
  // the record.
  if (!source.failure().empty()) return unexpected(source.failure() + "; not used");

  RecordAnalysis record;
  record.rate_hz = rate;
  record.frames = info.frames;
  for (double f : spectrum::natural_frequencies()) {
    // Only natural frequencies at or below rate / `REACH_DIVISOR` are kept; an empty list makes
    // `reach_problem` report the record.
    if (f <= rate / REACH_DIVISOR) record.fn_hz.push_back(f);
  }
  for (std::size_t c = 0; c < channel_count; ++c) {
    // `finish` must come before the statistics and damage are read.
    surveys[c]->finish();
    ChannelAnalysis& ch = record.channels.emplace_back();
    ch.index = c;
    ch.label = channel_label(info, c);
    ch.statistics = surveys[c]->statistics();
    ch.damage = surveys[c]->damage();
    // Only flat-lining makes a channel unusable; clipped or flat stretches still leave it in.
    ch.usable = !ch.damage.flat;
    ch.psd = welch[c]->psd();
    if (settings.maximax) ch.maximax = welch[c]->maximax();
    ch.resolution_hz = welch[c]->resolution_hz();
    ch.averages = welch[c]->averages();
    tell_damage(info, ch, rate, messages);
  }
  return record;
}

std::string reach_problem(const RecordAnalysis& record, const RecordInfo& info) {
  if (!record.fn_hz.empty()) return {};
  return info.file.string() + ": at " + g(record.rate_hz) +
         " Hz no natural frequency is within reach (the first is " + g(spectrum::natural_frequencies().front()) +
         " Hz, the reach a tenth of the rate)";
}

// Relies on `survey_record`'s results: each channel's mean, its `usable` flag and `record.fn_hz`.
Expected<void> measure_responses(Source& source, const AnalysisSettings& settings, RecordAnalysis& record) {
  // With nothing in reach there is nothing to track, and this counts as success.
  if (record.fn_hz.empty()) return {};
  const unsigned threads = settings.threads > 0 ? settings.threads : std::max(1u, std::thread::hardware_concurrency());
  ResponseSet set(threads);
  // Seeded with each mean, so a non-finite sample before any finite one becomes 0 after the mean
  // is removed.
  std::vector<double> held(record.channels.size(), 0.0);
  std::vector<std::vector<std::size_t>> trackers(record.channels.size());
  for (ChannelAnalysis& ch : record.channels) {
    if (!ch.usable) continue;
    held[ch.index] = ch.statistics.mean;
    for (double f : record.fn_hz) {
      // `add` returns the tracker's position in the values `finish` returns; keeping those
      // positions in `fn_hz` order keeps each channel's responses aligned with `record.fn_hz`.
      trackers[ch.index].push_back(set.add(ch.index, ResponseTracker(f, settings.zeta, record.rate_hz, settings.exponents)));
    }
  }
  source.rewind();
  std::vector<std::vector<double>> block;
  SegmentedFeed feed(set, segment_cuts(record.frames));
  while (source.read(block, block_frames(record.channels.size())) > 0) {
    for (const ChannelAnalysis& ch : record.channels) {
      // Unusable channels are passed through unprepared, but no tracker reads them.
      if (ch.usable) prepare(block[ch.index], ch.statistics.mean, held[ch.index]);
    }
    // The frame count is taken from the first channel, as all channels of a block have the same
    // length.
    feed.process(block, block.empty() ? 0 : block[0].size());
  }
  if (!source.failure().empty()) {
    // The responses would stand for other samples than the PSD's.
    return unexpected(source.failure() + "; not used");
  }
  const std::vector<ResponseValues> values = set.finish();
  for (ChannelAnalysis& ch : record.channels) {
    // An unusable channel has no trackers, so its `responses` stay empty.
    for (std::size_t t : trackers[ch.index]) ch.responses.push_back(values[t]);
  }
  return {};
}

MeasuredSpectra measured_spectra(const ChannelAnalysis& channel, const AnalysisSettings& settings, double seconds) {
  MeasuredSpectra m;
  // At most `MAX_BREAKPOINTS` points are kept, and `dropped_levels` counts the levels of 0 left
  // out.
  m.psd_points = breakpoints(channel.psd, MAX_BREAKPOINTS, m.dropped_levels);
  for (const ResponseValues& v : channel.responses) m.fn_hz.push_back(v.fn_hz);
  // The spectral values from the PSD file's breakpoints, as kolmaren would
  // read them.
  m.spectral_response_grms = spectral_responses(m.psd_points, m.fn_hz, settings.zeta);
  // An empty result means the PSD had too few levels; NaNs keep the vector as long as `fn_hz`, so
  // indexing it below stays in range.
  if (m.spectral_response_grms.empty() && !m.fn_hz.empty()) {
    m.spectral_response_grms.assign(m.fn_hz.size(), std::nan(""));
    m.spectral_missing = true;
  }
  const std::size_t exponents = settings.exponents.size();
  m.fatigue.assign(exponents, {});
  m.spectral_fatigue.assign(exponents, {});
  m.non_gaussian_db.assign(exponents, {});
  for (std::size_t j = 0; j < channel.responses.size(); ++j) {
    const ResponseValues& v = channel.responses[j];
    m.response_grms.push_back(v.response_rms);
    m.peak_g.push_back(v.peak);
    m.relative_displacement_in.push_back(v.relative_displacement * G_IN_PER_S2);
    for (std::size_t k = 0; k < exponents; ++k) {
      const double b = settings.exponents[k];
      // The rainflow damage sum for exponent `b` is scaled by `rainflow_scale(b)` to become
      // comparable with the spectral value.
      const double measured = v.damage_sums[k] * rainflow_scale(b);
      const double spectral = spectrum::fatigue_value(v.fn_hz, seconds, b, m.spectral_response_grms[j]);
      m.fatigue[k].push_back(measured);
      m.spectral_fatigue[k].push_back(spectral);
      // Positive when the measured value exceeds the spectral one; if measured is twice spectral
      // this is POWER_DB·log10 2. A NaN spectral value makes the entry NaN.
      m.non_gaussian_db[k].push_back(spectrum::POWER_DB * std::log10(measured / spectral));
    }
  }
  return m;
}

ChannelProblems channel_problems(const RecordInfo& info, const ChannelAnalysis& channel,
                                 const MeasuredSpectra& measured) {
  const std::string where = info.file.string() + " channel " + channel.label + ": ";
  ChannelProblems problems;
  // Each problem is set only when its condition holds, so a channel without doubts returns three
  // empty strings.
  if (channel.averages < MIN_AVERAGES) {
    problems.averages = where + "the PSD has " + std::to_string(channel.averages) + " averages (fewer than " +
                        std::to_string(MIN_AVERAGES) + "); its levels scatter widely";
  }
  if (measured.dropped_levels > 0) {
    problems.dropped = where + std::to_string(measured.dropped_levels) + " PSD levels of 0 left out of " +
                       results::RECORD_PSD_FILE;
  }
  if (measured.spectral_missing) {
    problems.spectral =
        where + "the PSD has too few levels for the spectral values; the non-Gaussian effect is left out";
  }
  return problems;
}

}  // namespace kolmaren::record
