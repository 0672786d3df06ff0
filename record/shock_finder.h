// Shock events in a record: where the samples stand out of the running
// level of the vibration around them. The detector, channel by channel:
//
// - the running level: the record in blocks of LEVEL_BLOCK_S (at most
//   LEVEL_BLOCK_SAMPLES taken evenly from each), each block's median and its
//   scale by the median absolute deviation (1.4826 MAD, the standard
//   deviation of Gaussian samples; robust to a shock that fills up to half
//   the block); the level at a block is the median of those of the
//   LEVEL_NEIGHBOURS blocks either side and its own, so that shocks in a
//   few blocks of the 2 s around do not raise it;
// - an exceedance: a sample more than k levels from the running centre,
//   k the least of at least MIN_SIGMAS for which a Gaussian record of the
//   same length would exceed it FALSE_ALARMS times on average
//   (N erfc(k / sqrt 2) <= FALSE_ALARMS; k = 6.1 for 10^6 samples, 6.8 for
//   10^8): a Gaussian record has no events found in it but once in a
//   thousand records, whatever its length;
// - an event: exceedances less than MERGE_S apart (the mission's slowest
//   systems still ring from the first when the next comes), from the
//   sample after the last one within one level of the centre before them to
//   the first one within it after (where the shock rises out of the
//   vibration and falls back into it): its time, duration and peak (the
//   sample furthest from the centre, signed);
// - its samples: the event with PAD_FRACTION of its duration (at least
//   MIN_PAD_SAMPLES) either side, the running centre taken off. Those
//   spans, on any channel, are what the vibration analysis leaves out.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "common/expected.h"
#include "record/sources.h"

namespace kolmaren::record {

inline constexpr double LEVEL_BLOCK_S = 0.1;
inline constexpr long long LEVEL_BLOCK_SAMPLES = 4096;
inline constexpr int LEVEL_NEIGHBOURS = 10;
inline constexpr double MAD_TO_SIGMA = 1.4826;  // 1 / the Gaussian's 75th percentile
inline constexpr double MIN_SIGMAS = 5.0;
inline constexpr double FALSE_ALARMS = 1e-3;
inline constexpr double MERGE_S = 0.05;
inline constexpr double PAD_FRACTION = 0.25;
inline constexpr long long MIN_PAD_SAMPLES = 8;

struct ShockEvent {
  long long first = 0, end = 0;            // the event, samples [first, end)
  long long kept_first = 0, kept_end = 0;  // with its margins: its samples and the span cut out
  double peak_g = 0.0;                     // the largest deviation from the running centre, signed
  std::vector<double> samples_g;           // over the kept span, the centre taken off
};

struct ChannelShocks {
  std::vector<ShockEvent> events;
};

struct FoundShocks {
  double sigmas = 0.0;  // k, the threshold in running levels
  std::vector<ChannelShocks> channels;  // in the record's order
};

// k for a record of `samples` samples per channel.
double threshold_sigmas(long long samples);

// Reads the record three times (levels, events, their samples) and leaves it
// rewound; a failure names the record.
Expected<FoundShocks> find_shocks(Source& source);

// The spans [first, end) cut out of every channel, sorted and merged.
std::vector<std::pair<long long, long long>> cut_spans(const FoundShocks& found);

// The record with those spans left out, read as a record of its own.
std::unique_ptr<Source> without_spans(std::unique_ptr<Source> record,
                                      std::vector<std::pair<long long, long long>> spans);

}  // namespace kolmaren::record
