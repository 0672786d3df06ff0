// How a report shows a mission's phase: what it stands on, how its
// measurements are combined, and its environment as one PSD. Every table and
// picture of a mission takes these, so that a new kind of phase adds its
// case here and every report names it.
#pragma once

#include <string>

#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "spectrum/exact_response.h"

namespace kolmaren::mission {

// "takeoff.psd", "run runs/a", "record rec/x", "3 runs (p95/50) a, b, c".
std::string source_text(const Phase& phase);

// "one measurement", "max of 3 measurements", "p95/50 of 3 measurements (k = 2.34)".
std::string statistic_text(const Phase& phase);

// The phase's environment as one PSD: a single measurement as it stands;
// several combined frequency by frequency by the phase's statistic, each
// level read as a power in dB (10 log10), at every breakpoint of any of them
// within the band they all cover.
spectrum::LogLogPsd combined_psd(const PhaseEnvironment& environment);

}  // namespace kolmaren::mission
