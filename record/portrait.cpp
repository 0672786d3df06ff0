/*
 * Builds each channel's report pictures from one more pass over a source already analysed:
 * portray_record rewinds it, holds non-finite samples and removes the mean as the analysis did,
 * and feeds each block to a MinMaxColumns and an AmplitudeHistogram sized from that channel's
 * statistics. portray_whole_time repeats only the time part over the uncut record, replacing the
 * time history and keeping the histogram.
 */
#include "record/portrait.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "record/record_run.h"

namespace kolmaren::record {

// frames is at least 1 so the column arithmetic never divides by zero, and there are never more
// columns than frames: 500 frames give 500 columns.
MinMaxColumns::MinMaxColumns(long long frames, std::size_t columns) : frames_(std::max<long long>(frames, 1)) {
  const auto count = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(columns), frames_));
  low_.assign(count, 0.0);
  high_.assign(count, 0.0);
}

long long MinMaxColumns::first_sample(std::size_t column) const {
  const auto k = static_cast<long long>(column);
  const auto columns = static_cast<long long>(low_.size());
  // Column k starts at ceil(k * frames / columns), the smallest i with floor(i * columns / frames)
  // = k: with 2000 frames and 800 columns, column 1 starts at sample 3.
  return (k * frames_ + columns - 1) / columns;
}

void MinMaxColumns::add(const double* samples, std::size_t count) {
  const auto columns = static_cast<long long>(low_.size());
  // Samples beyond the frames given to the constructor are ignored.
  for (std::size_t i = 0; i < count && next_ < frames_; ++i, ++next_) {
    const auto column = static_cast<std::size_t>(next_ * columns / frames_);
    const double x = samples[i];
    // A column's first sample sets both ends.
    if (next_ == first_sample(column)) {
      low_[column] = high_[column] = x;
    } else {
      low_[column] = std::min(low_[column], x);
      high_[column] = std::max(high_[column], x);
    }
  }
}

AmplitudeHistogram::AmplitudeHistogram(double sigma, double largest_excursion) {
  const double reach = std::max(largest_excursion, MIN_REACH_SIGMAS * sigma);
  // With sigma 1 and excursion 3: reach 4, width max(0.25, 8/400) = 0.25, half floor(16) + 1 = 17,
  // so 34 bins from -4.25 to 4.25.
  width_ = std::max(BIN_SIGMAS * sigma, 2.0 * reach / static_cast<double>(MAX_BINS));
  // Whole bins either side of 0, one more than the reach needs so that the
  // largest excursion falls inside.
  const auto half = static_cast<std::size_t>(std::floor(reach / width_)) + 1;
  counts_.assign(2 * half, 0);
}

void AmplitudeHistogram::add(const double* samples, std::size_t count) {
  const auto half = static_cast<double>(counts_.size() / 2);
  const double last = static_cast<double>(counts_.size() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    // Bin half holds [0, width); values past either end are clamped into the end bins, and with
    // half 17 and width 0.25, -4.1 lands in bin 0.
    const double bin = std::clamp(std::floor(samples[i] / width_) + half, 0.0, last);
    ++counts_[static_cast<std::size_t>(bin)];
  }
  total_ += static_cast<long long>(count);
}

double AmplitudeHistogram::centre(std::size_t bin) const {
  return first_edge() + (static_cast<double>(bin) + 0.5) * width_;
}

double AmplitudeHistogram::density(std::size_t bin) const {
  if (total_ == 0) return 0.0;
  return static_cast<double>(counts_[bin]) / (static_cast<double>(total_) * width_);
}

double histogram_kurtosis(const AmplitudeHistogram& histogram) {
  const auto& counts = histogram.counts();
  const auto n = static_cast<double>(histogram.total());
  // An empty histogram gives 0 rather than dividing by zero.
  if (n == 0) return 0.0;
  double mean = 0.0;
  for (std::size_t k = 0; k < counts.size(); ++k) mean += static_cast<double>(counts[k]) * histogram.centre(k);
  mean /= n;
  double m2 = 0.0, m4 = 0.0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const double d2 = std::pow(histogram.centre(k) - mean, 2);
    m2 += static_cast<double>(counts[k]) * d2;
    m4 += static_cast<double>(counts[k]) * d2 * d2;
  }
  m2 /= n;
  m4 /= n;
  // All samples in one bin leave m2 at 0, and the result is 0 as well.
  return m2 > 0.0 ? m4 / (m2 * m2) : 0.0;
}

double gaussian_density(double x, double sigma) {
  const double z = x / sigma;
  return std::exp(-0.5 * z * z) / (sigma * std::sqrt(2.0 * std::numbers::pi));
}

namespace {

// The samples as the analysis used them: a non-finite one replaced by the
// last finite one before it (the mean before the first), then the mean off.
void about_mean(std::vector<double>& samples, double mean, double& held) {
  for (double& x : samples) {
    // held carries over between blocks, so a run of non-finite samples across a block boundary
    // keeps the last finite value.
    if (std::isfinite(x)) held = x;
    x = held - mean;
  }
}

ChannelPortrait portrait_of(const ChannelAnalysis& channel, long long frames) {
  const ChannelStatistics& st = channel.statistics;
  // The larger distance from the mean to either extreme, so the histogram reaches the farther
  // tail.
  const double excursion = std::max(st.max - st.mean, st.mean - st.min);
  return {MinMaxColumns(frames, TIME_COLUMNS), AmplitudeHistogram(st.std_dev, excursion)};
}

}  // namespace

Expected<std::vector<std::optional<ChannelPortrait>>> portray_record(Source& source, const RecordAnalysis& record) {
  std::vector<std::optional<ChannelPortrait>> portraits(record.channels.size());
  std::vector<double> held(record.channels.size(), 0.0);
  for (const ChannelAnalysis& ch : record.channels) {
    if (!ch.usable) continue;
    portraits[ch.index] = portrait_of(ch, record.frames);
    // Seeded with the mean, so non-finite samples before the first finite one become 0 once the
    // mean is taken off.
    held[ch.index] = ch.statistics.mean;
  }
  // Rewound because the analysis has already read the source.
  source.rewind();
  std::vector<std::vector<double>> block;
  while (source.read(block, block_frames(record.channels.size())) > 0) {
    for (const ChannelAnalysis& ch : record.channels) {
      if (!ch.usable) continue;
      std::vector<double>& samples = block[ch.index];
      about_mean(samples, ch.statistics.mean, held[ch.index]);
      portraits[ch.index]->time.add(samples.data(), samples.size());
      portraits[ch.index]->amplitude.add(samples.data(), samples.size());
    }
  }
  // A read failure discards the portraits; the message says the report goes without them.
  if (!source.failure().empty()) return unexpected(source.failure() + "; not in the report");
  return portraits;
}

Expected<void> portray_whole_time(Source& whole, const RecordAnalysis& record,
                                  std::vector<std::optional<ChannelPortrait>>& portraits) {
  std::vector<double> held(record.channels.size(), 0.0);
  for (const ChannelAnalysis& ch : record.channels) {
    if (ch.index >= portraits.size() || !portraits[ch.index]) continue;
    // Sized by whole's own frame count, not record.frames, since this source is the record as
    // recorded.
    portraits[ch.index]->time = MinMaxColumns(whole.info().frames, TIME_COLUMNS);
    held[ch.index] = ch.statistics.mean;
  }
  whole.rewind();
  std::vector<std::vector<double>> block;
  while (whole.read(block, block_frames(record.channels.size())) > 0) {
    for (const ChannelAnalysis& ch : record.channels) {
      if (ch.index >= portraits.size() || !portraits[ch.index]) continue;
      std::vector<double>& samples = block[ch.index];
      about_mean(samples, ch.statistics.mean, held[ch.index]);
      portraits[ch.index]->time.add(samples.data(), samples.size());
    }
  }
  if (!whole.failure().empty()) return unexpected(whole.failure() + "; not in the report");
  return {};
}

}  // namespace kolmaren::record
