// One kolmaren-record run: every record read twice in blocks (first the
// damage checks, statistics and Welch PSD; then the responses at every
// natural frequency within reach, spread over threads), each channel's
// folder written, the summary on standard output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "common/expected.h"
#include "record/messages.h"
#include "record/options.h"
#include "results/record_spectra.h"

namespace kolmaren::record {

inline constexpr int EXIT_CLEAN = 0;
inline constexpr int EXIT_PROBLEMS = 1;
inline constexpr int EXIT_STOPPED = 2;

// Frames read at a time: large enough for the threads to pay, small enough
// that memory stays a few MB per channel.
inline constexpr std::size_t BLOCK_FRAMES = 1 << 16;
// Samples of a block over all channels: a record of many channels is read
// in shorter blocks, so that a block (held three times while it is read and
// used) stays within some 25 MB whatever the channel count.
inline constexpr std::size_t BLOCK_SAMPLES = 1 << 20;

inline std::size_t block_frames(std::size_t channels) {
  return channels == 0 ? BLOCK_FRAMES : std::max<std::size_t>(1, std::min(BLOCK_FRAMES, BLOCK_SAMPLES / channels));
}
// Natural frequencies are taken up to rate / REACH_DIVISOR, where the
// filter keeps its accuracy.
inline constexpr double REACH_DIVISOR = results::RECORD_REACH_DIVISOR;

// The exit status of a run that was not stopped: EXIT_PROBLEMS when it
// handed `messages` a problem, else EXIT_CLEAN; the reason it stopped, which
// main tells last (status EXIT_STOPPED), when it was. The summary goes to
// `out`; nothing here writes to standard error.
Expected<int> run_record(const Options& options, Messages& messages, std::FILE* out);

}  // namespace kolmaren::record
