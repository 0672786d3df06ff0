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
//
// Paths are taken from the mission file's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mission/statistic.h"

namespace kolmaren::mission {

struct Phase {
  enum class Source { psd, run, runs };
  std::string name;
  Source source = Source::psd;
  std::vector<std::filesystem::path> paths;  // one for psd and run; the runs in file order
  double duration_s = 0.0;                   // of one occurrence
  long occurrences = 1;
  Statistic statistic;
  double tolerance_k = 0.0;  // for a tolerance limit: k for this phase's count of measurements
  int line = 0;              // of the phase's [[phase]] header, for messages

  double exposure_s() const { return duration_s * static_cast<double>(occurrences); }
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

// The same from text already read; `file` names it in messages and gives
// the folder relative paths are taken from.
MissionRead parse_mission(std::string_view text, const std::filesystem::path& file);

}  // namespace kolmaren::mission
