// The environments a mission's phases name, loaded: a breakpoint file read
// as it stands, a kolmaren run directory through the results library's one
// loader (its a.psd, computed at the mission's Q), a kolmaren-record channel
// folder through the same loader (its measured spectra, at the record's Q,
// which must be the mission's).
#pragma once

#include <string>
#include <vector>

#include "mission/mission_file.h"
#include "mission/mission_spectra.h"

namespace kolmaren::mission {

struct LoadedEnvironments {
  std::vector<PhaseEnvironment> phases;  // every phase of the mission, in its order; empty on error
  std::string error;                     // one line: what could not be used, naming file and line
  std::vector<std::string> notes;        // usable, but worth knowing (a run made at another Q)
};

LoadedEnvironments load_environments(const Mission& mission);

// Every path reading the mission reads: the mission file, each phase's
// breakpoint file, and each run directory or record folder with the result
// and record files in it; what no output of a program may replace. Taken
// from the phases as read_mission_file gives them, so that this list and
// the reading cannot differ; a mission that cannot be read gives itself
// alone (the program then refuses it).
std::vector<std::filesystem::path> mission_inputs(const std::filesystem::path& mission_file);

// A breakpoint file: two columns, frequency in Hz and level in G^2/Hz, on
// every line that is not blank; or why it cannot be used (naming `label` and
// the line).
struct BreakpointFile {
  std::vector<spectrum::PsdBreakpoint> breakpoints;
  std::string error;
};

BreakpointFile read_breakpoint_file(const std::filesystem::path& file, const std::string& label);

}  // namespace kolmaren::mission
