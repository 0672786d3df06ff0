// One kolmaren-record run: every record read twice in blocks (first the
// damage checks, statistics and Welch PSD; then the responses at every
// natural frequency within reach, spread over threads), each channel's
// folder written, the summary on standard output.
#pragma once

#include <cstdio>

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
// Natural frequencies are taken up to rate / REACH_DIVISOR, where the
// filter keeps its accuracy.
inline constexpr double REACH_DIVISOR = results::RECORD_REACH_DIVISOR;

int run_record(const Options& options, Messages& messages, std::FILE* out);

}  // namespace kolmaren::record
