#include "mission/environments.h"

#include "cli/formatted.h"
#include "cli/messages.h"
#include "results/run_directory.h"
#include "results/two_columns.h"

namespace kolmaren::mission {
namespace {

namespace fs = std::filesystem;

// "PHASE (file.toml line N)": how messages name a phase.
std::string phase_label(const Mission& mission, const Phase& phase) {
  return cli::formatted("phase \"%s\" (%s line %d)", phase.name.c_str(), mission.file.string().c_str(),
                            phase.line);
}

// Whether the run's files allow the mission's Q (within what their printed
// digits leave open).
bool allows_q(const results::RunQ& q, double mission_q) {
  if (!q.bounded) return true;
  return mission_q >= q.low && mission_q <= q.high;
}

// The a.psd of a kolmaren run, read through the one loader (the run whole,
// or refused naming file and line); Q and the duration come from the
// mission, so a run whose files leave them open is used all the same.
std::optional<spectrum::LogLogPsd> run_psd(const fs::path& directory, const Mission& mission,
                                           LoadedEnvironments& loaded) {
  results::LoadOptions options;
  options.q_required = false;
  const results::LoadedRunDirectory run = results::load_run_directory(directory, options);
  if (!run.run) {
    loaded.error = run.error;
    return std::nullopt;
  }
  for (const std::string& note : run.notes) loaded.notes.push_back(note);
  if (!run.run->psd_problem.empty()) {
    loaded.error = run.run->label(results::A_PSD_FILE) + ": " + run.run->psd_problem;
    return std::nullopt;
  }
  if (!allows_q(run.run->q, mission.q)) {
    loaded.notes.push_back(directory.string() + ": made at Q " + results::q_description(run.run->q) +
                           "; its a.psd is computed at the mission's Q " + cli::formatted("%g", mission.q));
  }
  return spectrum::LogLogPsd(run.run->psd);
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
      } else {
        std::optional<spectrum::LogLogPsd> psd = run_psd(path, mission, loaded);
        if (!psd) {
          loaded.error += " (" + phase_label(mission, phase) + ")";
          loaded.phases.clear();
          return loaded;
        }
        environment.measurements.push_back(std::move(*psd));
      }
      environment.origins.push_back(label);
    }
    loaded.phases.push_back(std::move(environment));
  }
  return loaded;
}

}  // namespace kolmaren::mission
