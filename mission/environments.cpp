#include "mission/environments.h"

#include "cli/formatted.h"
#include "cli/messages.h"
#include "results/two_columns.h"

namespace kolmaren::mission {
namespace {

namespace fs = std::filesystem;

// "PHASE (file.toml line N)": how messages name a phase.
std::string phase_label(const Mission& mission, const Phase& phase) {
  return cli::formatted("phase \"%s\" (%s line %d)", phase.name.c_str(), mission.file.string().c_str(),
                            phase.line);
}

}  // namespace

BreakpointFile read_breakpoint_file(const fs::path& file, const std::string& label) {
  BreakpointFile result;
  const results::TwoColumnFile read = results::read_two_columns(file, label);
  if (!read.columns) {
    result.error = read.message;
    return result;
  }
  if (const results::ColumnLine* bad = results::first_unread_line(*read.columns)) {
    result.error = cli::at_line(label, bad->line) + bad->fault;
    return result;
  }
  for (const results::ColumnLine& line : read.columns->lines) result.breakpoints.push_back({line.x, line.y});
  if (const char* problem = spectrum::psd_problem(result.breakpoints); *problem != '\0') {
    result.error = label + ": " + problem;
    result.breakpoints.clear();
  }
  return result;
}

LoadedEnvironments load_environments(const Mission& mission) {
  LoadedEnvironments loaded;
  for (const Phase& phase : mission.phases) {
    PhaseEnvironment environment{phase, {}, {}};
    for (const fs::path& path : phase.paths) {
      const std::string label = path.string();
      if (phase.source == Phase::Source::psd) {
        BreakpointFile file = read_breakpoint_file(path, label);
        if (!file.error.empty()) {
          loaded.error = file.error + " (" + phase_label(mission, phase) + ")";
          loaded.phases.clear();
          return loaded;
        }
        environment.measurements.emplace_back(std::move(file.breakpoints));
        environment.origins.push_back(label);
      }
    }
    loaded.phases.push_back(std::move(environment));
  }
  return loaded;
}

}  // namespace kolmaren::mission
