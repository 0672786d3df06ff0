/*
 * Finds shock events in a record in three passes over the Source, each started by a rewind.
 * measure_levels gives each block of each channel a level: the median and scaled MAD of a
 * thinned-out set of its samples, then smoothed over neighbouring blocks. find_events marks
 * samples more than sigmas levels from the running centre and joins them into padded events.
 * take_samples copies each padded span with the centre taken off. Finder keeps block_, levels_ and
 * frames_ between the passes, so they must run in that order. cut_spans merges the padded spans of
 * all channels, and CutSource reads the record with those spans skipped.
 */
#include "record/shock_finder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "record/record_run.h"

namespace kolmaren::record {
namespace {

// The level of one block: its centre and its scale.
struct Level {
  double centre = 0.0, scale = 0.0;
};

// The k thresholds are tried in these steps from MIN_SIGMAS.
constexpr double SIGMA_STEP = 0.01;
// A last block shorter than this many samples takes its neighbour's level.
constexpr std::size_t MIN_BLOCK_SAMPLES = 16;

double median(std::vector<double> values) {
  // Takes the element at size / 2 without averaging, so {1, 2, 3, 4} gives 3. Callers pass a
  // non-empty vector.
  const auto middle = values.begin() + static_cast<long>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The centre and scale of the samples kept from one block: the median, and
// 1.4826 times the median absolute deviation from it; where more than half
// the samples share one value (a coarse quantisation) the scale is their
// standard deviation instead.
Level block_level(const std::vector<double>& kept) {
  Level level;
  level.centre = median(kept);
  std::vector<double> deviations;
  deviations.reserve(kept.size());
  double sum_sq = 0.0;
  for (const double x : kept) {
    deviations.push_back(std::abs(x - level.centre));
    sum_sq += (x - level.centre) * (x - level.centre);
  }
  level.scale = MAD_TO_SIGMA * median(deviations);
  // A zero MAD falls back to the RMS deviation. For {0, 0, 0, 1, 1} the median and the MAD are
  // both 0, so the scale is sqrt(2/5) ≈ 0.63.
  if (level.scale == 0.0) level.scale = std::sqrt(sum_sq / static_cast<double>(kept.size()));
  return level;
}

// Each block's running level: the medians over it and its neighbours.
std::vector<Level> running_levels(const std::vector<Level>& blocks) {
  std::vector<Level> running(blocks.size());
  const long n = static_cast<long>(blocks.size());
  for (long i = 0; i < n; ++i) {
    std::vector<double> centres, scales;
    // The window is clipped at the record's ends. With LEVEL_NEIGHBOURS 10, an end block takes the
    // median of 11 blocks and an inner block of 21.
    for (long j = std::max(0L, i - LEVEL_NEIGHBOURS); j <= std::min(n - 1, i + LEVEL_NEIGHBOURS); ++j) {
      centres.push_back(blocks[static_cast<std::size_t>(j)].centre);
      scales.push_back(blocks[static_cast<std::size_t>(j)].scale);
    }
    // Centres and scales are taken as medians separately, so one running level may pair a centre
    // from one block with a scale from another.
    running[static_cast<std::size_t>(i)] = {median(centres), median(scales)};
  }
  return running;
}

class Finder {
 public:
  explicit Finder(Source& source) : source_(source), info_(source.info()) {
    const double rate = info_.rate_hz;
    // block_ is LEVEL_BLOCK_S of samples, but at least MIN_BLOCK_SAMPLES: 10 kHz gives 1000 and
    // 100 Hz gives 16 rather than 10.
    block_ = std::max<long long>(static_cast<long long>(std::llround(LEVEL_BLOCK_S * rate)), MIN_BLOCK_SAMPLES);
    // stride_ is the ceiling of block_ / LEVEL_BLOCK_SAMPLES, so at most that many samples are
    // kept per block. At 100 kHz a block of 10000 gives stride 3 and 3334 kept samples.
    stride_ = std::max<long long>(1, (block_ + LEVEL_BLOCK_SAMPLES - 1) / LEVEL_BLOCK_SAMPLES);
    merge_ = static_cast<long long>(std::llround(MERGE_S * rate));
    // The threshold depends on the frames per channel the header gives, not on how many a pass
    // later reads.
    found_.sigmas = threshold_sigmas(info_.frames);
    // This may start at zero and then grow in pass() once a block shows how many channels there
    // are.
    found_.channels.resize(info_.channel_names.empty() ? 0 : info_.channel_names.size());
  }

  Expected<FoundShocks> run() {
    if (Expected<void> done = measure_levels(); !done) return unexpected(done.reason());
    if (Expected<void> done = find_events(); !done) return unexpected(done.reason());
    if (Expected<void> done = take_samples(); !done) return unexpected(done.reason());
    // Leaves the source at its start for the next reader.
    source_.rewind();
    return found_;
  }

 private:
  // One pass over the record, `visit(channel, frame, sample)` for each finite sample.
  template <class Visit>
  Expected<void> pass(Visit visit) {
    source_.rewind();
    std::vector<std::vector<double>> block;
    long long frame = 0;
    const std::size_t frames = block_frames(channels());
    while (const std::size_t got = source_.read(block, frames)) {
      // A record may show more channels than its names gave; results are made for each channel
      // read.
      if (found_.channels.size() < block.size()) found_.channels.resize(block.size());
      for (std::size_t c = 0; c < block.size(); ++c) {
        for (std::size_t i = 0; i < got; ++i) {
          // A non-finite sample is never visited: it joins no level, starts no event, and stays 0
          // in an event's samples.
          if (std::isfinite(block[c][i])) visit(c, frame + static_cast<long long>(i), block[c][i]);
        }
      }
      frame += static_cast<long long>(got);
    }
    if (!source_.failure().empty()) return unexpected(source_.failure());
    // Every pass sets frames_ again from what it read; the last pass's count is the one that
    // remains.
    frames_ = frame;
    return {};
  }

  // At least 1, so the first read is sized for one channel before the channel count is known.
  std::size_t channels() const { return std::max<std::size_t>(1, found_.channels.size()); }

  Expected<void> measure_levels() {
    std::vector<std::vector<double>> kept;
    std::vector<std::vector<Level>> blocks;
    std::vector<long long> block_of;
    auto close = [&](std::size_t c) {
      // A block with fewer than MIN_BLOCK_SAMPLES kept samples repeats the previous block's level.
      // The first block always gets its own level, a zero Level if it kept nothing.
      if (kept[c].size() >= MIN_BLOCK_SAMPLES || blocks[c].empty()) {
        blocks[c].push_back(kept[c].empty() ? Level{} : block_level(kept[c]));
      } else {
        blocks[c].push_back(blocks[c].back());
      }
      kept[c].clear();
    };
    Expected<void> done = pass([&](std::size_t c, long long frame, double x) {
      if (kept.size() <= c) {
        kept.resize(c + 1);
        blocks.resize(c + 1);
        block_of.resize(c + 1, 0);
      }
      // A block is closed when the first sample of a later block arrives. Blocks skipped without a
      // finite sample are closed too, as repeats.
      const long long b = frame / block_;
      while (block_of[c] < b) {
        close(c);
        ++block_of[c];
      }
      // The stride counts from the start of each block, so each block keeps the same positions.
      if ((frame % block_) % stride_ == 0) kept[c].push_back(x);
    });
    if (!done) return done;
    // The number of blocks is the ceiling of frames_ / block_: 2500 frames in blocks of 1000 give
    // 3. Closing the trailing blocks up to it makes levels_[c][frame / block_] valid for every
    // frame.
    const long long count = (frames_ + block_ - 1) / block_;
    // A channel that never had a finite sample keeps an empty level list, and find_events skips
    // it.
    levels_.resize(std::max(kept.size(), found_.channels.size()));
    for (std::size_t c = 0; c < kept.size(); ++c) {
      while (static_cast<long long>(blocks[c].size()) < count) close(c);
      levels_[c] = running_levels(blocks[c]);
    }
    return {};
  }

  // An event being gathered on one channel.
  struct Open {
    bool open = false;
    // This is -1 until some sample is quiet, so an event before any quiet sample starts at frame
    // 0.
    long long last_quiet = -1;         // the last sample within one level of the centre
    long long quiet_after = -1;        // the first such sample after the last exceedance
    long long first = 0, last_exceedance = 0;
    double peak = 0.0;
  };

  Expected<void> find_events() {
    std::vector<Open> open(levels_.size());
    auto close = [&](std::size_t c) {
      Open& e = open[c];
      ShockEvent event;
      event.first = e.first;
      // The end is the first quiet sample after the last exceedance. If there is none, it is one
      // past the last exceedance, capped at frames_.
      event.end = e.quiet_after >= 0 ? e.quiet_after : std::min(frames_, e.last_exceedance + 1);
      event.peak_g = e.peak;
      found_.channels[c].events.push_back(event);
      e.open = false;
    };
    Expected<void> done = pass([&](std::size_t c, long long frame, double x) {
      if (c >= levels_.size() || levels_[c].empty()) return;
      const Level& level = levels_[c][static_cast<std::size_t>(frame / block_)];
      const double d = x - level.centre;
      Open& e = open[c];
      // This is checked before the current sample is weighed. At merge_ 500, exceedances at frames
      // 1000 and 1600 make two events; at 1000 and 1400 they make one.
      if (e.open && frame - e.last_exceedance > merge_) close(c);
      if (std::abs(d) <= level.scale) {
        e.last_quiet = frame;
        if (e.open && e.quiet_after < 0) e.quiet_after = frame;
      }
      // Anything not beyond sigmas × scale ends here. Only an exceedance opens an event or extends
      // it.
      if (!(std::abs(d) > found_.sigmas * level.scale)) return;
      if (!e.open) {
        e.open = true;
        e.first = e.last_quiet + 1;
        e.peak = d;
      }
      e.last_exceedance = frame;
      // A later exceedance cancels the quiet sample seen before it, so the end follows the last
      // exceedance.
      e.quiet_after = -1;
      // The peak is kept signed but compared by size.
      if (std::abs(d) > std::abs(e.peak)) e.peak = d;
    });
    if (!done) return done;
    for (std::size_t c = 0; c < open.size(); ++c) {
      // Events still open when the record ends are closed with what is known.
      if (open[c].open) close(c);
    }
    for (ChannelShocks& channel : found_.channels) {
      for (ShockEvent& event : channel.events) {
        // The padding is PAD_FRACTION of the duration, at least MIN_PAD_SAMPLES. A 100-sample
        // event gets 25 each side, a 20-sample event 8 rather than 5. The kept span is clipped to
        // [0, frames_).
        const long long pad = std::max(MIN_PAD_SAMPLES, static_cast<long long>(std::llround(
                                                            PAD_FRACTION * static_cast<double>(event.end - event.first))));
        event.kept_first = std::max(0LL, event.first - pad);
        event.kept_end = std::min(frames_, event.end + pad);
      }
    }
    return {};
  }

  Expected<void> take_samples() {
    std::vector<std::size_t> next(found_.channels.size(), 0);
    for (ChannelShocks& channel : found_.channels) {
      for (ShockEvent& event : channel.events) {
        // Zero-filled first, so samples the pass does not visit stay 0.
        event.samples_g.assign(static_cast<std::size_t>(event.kept_end - event.kept_first), 0.0);
      }
    }
    return pass([&](std::size_t c, long long frame, double x) {
      if (c >= found_.channels.size()) return;
      // The centre taken off is that of the sample's own block, so it may step between blocks
      // within one event.
      const double centre = levels_[c][static_cast<std::size_t>(frame / block_)].centre;
      // A sample lying in the kept spans of two events is copied into both.
      for (ShockEvent& event : found_.channels[c].events) {
        if (frame >= event.kept_first && frame < event.kept_end) {
          event.samples_g[static_cast<std::size_t>(frame - event.kept_first)] = x - centre;
        }
      }
    });
  }

  Source& source_;
  const RecordInfo& info_;
  long long block_ = 0, stride_ = 1, merge_ = 0, frames_ = 0;
  std::vector<std::vector<Level>> levels_;
  FoundShocks found_;
};

// A record with spans of samples left out.
class CutSource : public Source {
 public:
  // read walks spans_ with one rising index, so the spans must be sorted and not overlap, as
  // cut_spans gives them. frames drops by their total length.
  CutSource(std::unique_ptr<Source> inner, std::vector<std::pair<long long, long long>> spans)
      : inner_(std::move(inner)), spans_(std::move(spans)) {
    info_ = inner_->info();
    long long cut = 0;
    for (const auto& [first, end] : spans_) cut += end - first;
    info_.frames -= cut;
  }
  void rewind() override {
    inner_->rewind();
    position_ = 0;
    span_ = 0;
  }
  std::size_t read(std::vector<std::vector<double>>& out, std::size_t max_frames) override {
    for (auto& channel : out) channel.clear();
    std::size_t kept = 0;
    while (kept < max_frames) {
      // Reads again until max_frames are kept, because frames inside spans give fewer than were
      // asked.
      const std::size_t got = inner_->read(buffer_, max_frames - kept);
      if (got == 0) break;
      if (out.size() != buffer_.size()) out.resize(buffer_.size());
      for (std::size_t i = 0; i < got; ++i, ++position_) {
        while (span_ < spans_.size() && spans_[span_].second <= position_) ++span_;
        if (span_ < spans_.size() && position_ >= spans_[span_].first) continue;
        for (std::size_t c = 0; c < buffer_.size(); ++c) out[c].push_back(buffer_[c][i]);
        ++kept;
      }
    }
    // The inner record's failure is passed on after each read.
    failure_ = inner_->failure();
    return kept;
  }

 private:
  std::unique_ptr<Source> inner_;
  std::vector<std::pair<long long, long long>> spans_;
  std::vector<std::vector<double>> buffer_;
  long long position_ = 0;
  std::size_t span_ = 0;
};

}  // namespace

// Counts below 1 are taken as 1. k rises in SIGMA_STEP steps from MIN_SIGMAS until n erfc(k / sqrt
// 2) is at most FALSE_ALARMS.
double threshold_sigmas(long long samples) {
  const double n = static_cast<double>(std::max(1LL, samples));
  double k = MIN_SIGMAS;
  while (n * std::erfc(k / std::sqrt(2.0)) > FALSE_ALARMS) k += SIGMA_STEP;
  return k;
}

Expected<FoundShocks> find_shocks(Source& source) { return Finder(source).run(); }

std::vector<std::pair<long long, long long>> cut_spans(const FoundShocks& found) {
  std::vector<std::pair<long long, long long>> spans;
  for (const ChannelShocks& channel : found.channels) {
    for (const ShockEvent& event : channel.events) spans.emplace_back(event.kept_first, event.kept_end);
  }
  // Sorted by start, then joined wherever one span starts at or before the end of the last: [0,
  // 10) and [10, 20) become [0, 20).
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<long long, long long>> merged;
  for (const auto& span : spans) {
    if (!merged.empty() && span.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, span.second);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

std::unique_ptr<Source> without_spans(std::unique_ptr<Source> record,
                                      std::vector<std::pair<long long, long long>> spans) {
  return std::make_unique<CutSource>(std::move(record), std::move(spans));
}

}  // namespace kolmaren::record
