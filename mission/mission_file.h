// A mission file: the life cycle of an item as phases, each an environment
// (a breakpoint file, a kolmaren run, or several runs measured in the same
// situation), its duration and how often it happens, with the Q and the
// fatigue exponents the mission is judged at. TOML:
//
//   q = 10                        # or damping = 0.05
//   exponents = [4, 6.4, 8]       # default [4, 6.4]
//   [[phase]]
//   name = "take-off"
//   psd = "takeoff.psd"           # exactly one of psd, run, runs
//   duration = 600                # seconds per occurrence
//   occurrences = 2               # default 1
//   statistic = "max"             # default; "p95/50" ... for several runs
//   kurtosis = 6                  # a non-Gaussian random phase (3 to 20; psd or run)
//   skewness = 0                  # optional; the model is symmetric
//
// Tonal phases (spectrum/tonal_response.h computes them):
//
//   sine = [[85, 1.5], [170, 0.8]]  # a dwell: tones, Hz and G peak, for `duration`
//   sweep = { from = 10, to = 500, octaves_per_minute = 1, direction = "up", sweeps = 2 }
//   amplitude = [[10, 0.5], [500, 0.5]]  # the sweep's G peak against Hz, log-log
//   psd = "cruise.psd"  +  sine = [[85, 0.8]]  # sine-on-random
//   sine = [{ from = 80, to = 90, amplitude = 0.8 }]  # a tone over a narrow band
//
// A tone over a band (spectrum/band_tones.h) may stand beside fixed tones in
// a dwell or sine-on-random: it spends equal time per hertz of its band.
//
// Shock phases (spectrum/shock_response.h computes them):
//
//   shock = { shape = "half-sine", peak = 30, duration = 0.011 }  # G, s
//   shock = { shape = "trapezoid", peak = 20, duration = 0.02, rise = 0.002 }
//   count = 6                     # shocks per occurrence, default 1
//
// A damped-sine sum (spectrum/damped_sines.h), G and s:
//
//   shock = { shape = "damped-sines", components = [
//     { frequency = 800, amplitude = 40, damping = 0.05, delay = 0 },
//     { frequency = 2500, amplitude = -25, damping = 0.03, delay = 0.001 } ] }
//
// Measured shocks (spectrum/sampled_shock.h computes them):
//
//   shock = { record = "drop.csv" }  # any record kolmaren-record reads, in G: one shock
//   shock = { record = "pyro.h5", dataset = "/accel", rate = 100000, channel = 2 }
//   shock = { events = "out/accel/shocks.csv" }  # each event kolmaren-record --shocks found
//
// `rate` where the record does not give it, `dataset` for HDF5 and MATLAB,
// `channel` (a name or a number from 1) where it has more than one. The
// samples are read with the mission and taken as they are (an event file
// has its running centre taken off already).
//
// "sawtooth" is the terminal-peak sawtooth. A shock phase takes no other
// environment and no duration (its pulse's is its own).
//
// A sweep's `from` and `to` are its band's ends (from below to); `direction`
// "up" (default), "down" or "up-down" (each sweep one pass up and one down);
// its rate in octaves_per_minute (logarithmic) or hz_per_second (linear);
// its duration follows (Sweep::seconds) and is not given.
//
// Paths are taken from the mission file's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mission/statistic.h"
#include "spectrum/damped_sines.h"
#include "spectrum/sampled_shock.h"
#include "spectrum/shock_response.h"
#include "spectrum/band_tones.h"
#include "spectrum/tonal_response.h"

namespace kolmaren::mission {

struct Phase {
  enum class Source { psd, run, runs, none };  // none: a dwell, a sweep or a shock, no random part
  enum class Kind { random, sine, sweep, sine_on_random, shock };
  std::string name;
  Kind kind = Kind::random;
  Source source = Source::psd;
  std::vector<spectrum::Tone> tones;             // sine and sine-on-random
  std::vector<spectrum::BandTone> band_tones;    // tones over narrow bands, beside or in the place of `tones`
  std::optional<spectrum::Sweep> sweep;          // with its amplitude breakpoints
  std::vector<spectrum::Tone> amplitude;
  std::string sweep_direction;                   // "up", "down", "up-down", for reports
  std::optional<spectrum::Pulse> pulse;          // a shock phase's
  std::vector<spectrum::SampledShock> measured;  // or a measured shock phase's events, each `count` times
  std::string measured_from;                     // the file they came from, for summaries
  std::vector<spectrum::DampedSine> damped_sines;  // a damped-sine sum's components (measured holds its samples)
  long count = 1;                                // a shock phase's shocks per occurrence
  std::vector<std::filesystem::path> paths;  // one for psd and run; the runs in file order
  double duration_s = 0.0;                   // of one occurrence
  long occurrences = 1;
  Statistic statistic;
  double tolerance_k = 0.0;  // for a tolerance limit: k for this phase's count of measurements
  // A random phase's kurtosis (3 to 20), where given: its spectra by the
  // amplitude-modulated model (spectrum/kurtosis.h).
  std::optional<double> kurtosis;
  int line = 0;              // of the phase's [[phase]] header, for messages

  double exposure_s() const { return duration_s * static_cast<double>(occurrences); }
  bool tonal() const { return kind == Kind::sine || kind == Kind::sweep || kind == Kind::sine_on_random; }
  bool shock() const { return kind == Kind::shock; }
  bool random() const { return kind == Kind::random || kind == Kind::sine_on_random; }
};

struct Mission {
  std::filesystem::path file;  // as given, for messages
  double q = 0.0;
  std::vector<double> exponents;  // ascending
  std::vector<Phase> phases;
};

// The exponents when the file names none: kolmaren's own two.
inline constexpr double DEFAULT_EXPONENTS[] = {4.0, 6.4};
// The exponents' cap and count are those of --exponents (cli/shared_options.h).

struct MissionRead {
  std::optional<Mission> mission;
  std::string error;                  // one line: "FILE line N: KEY: what is wrong"
  std::vector<std::string> warnings;  // the file is usable; each names file, line and key
};

MissionRead read_mission_file(const std::filesystem::path& file);

// A tonal phase's tones or sweep in words, for summaries: "tones 85 Hz 1.5 G,
// 170 Hz 0.8 G", "log sweep 10-500 Hz, 1 octave/min, up, 2 passes"; "" for
// a random phase.
std::string tonal_text(const Phase& phase);

// A shock phase's pulse in words: "half-sine 30 G 11 ms, 6 shocks",
// "trapezoid 20 G 20 ms (rise 2 ms), 1 shock".
std::string shock_text(const Phase& phase);

// The base input's RMS of a phase's tones (each A / sqrt 2, added in
// squares); a sweep's, the largest as it passes.
double tones_input_grms(const Phase& phase);

// The same from text already read; `file` names it in messages and gives
// the folder relative paths are taken from.
MissionRead parse_mission(std::string_view text, const std::filesystem::path& file);

}  // namespace kolmaren::mission
