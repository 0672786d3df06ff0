#include "mission/environments.h"

#include "cli/formatted.h"
#include "cli/messages.h"
#include "results/record_spectra.h"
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

// A run directory read through the one loader (the run whole, or refused
// naming file and line). A kolmaren run gives its a.psd, computed at the
// mission's Q and the phase's duration, so a run whose files leave them open
// is used all the same. A kolmaren-record channel folder gives its measured
// spectra, which hold for the record's Q only: another is refused.
struct RunEnvironment {
  std::optional<spectrum::LogLogPsd> psd;
  std::optional<results::ResponseSpectra> measured;
};

RunEnvironment run_environment(const fs::path& directory, const Mission& mission, LoadedEnvironments& loaded) {
  results::LoadOptions options;
  options.q_required = false;
  if (results::is_record_directory(directory)) {
    options.q = mission.q;
    options.q_option = "the q of " + mission.file.string();
  }
  const results::LoadedRunDirectory run = results::load_run_directory(directory, options);
  if (!run.run) {
    loaded.error = run.error;
    return {};
  }
  for (const std::string& note : run.notes) loaded.notes.push_back(note);
  if (!run.run->psd_problem.empty()) {
    loaded.error = (run.run->measured ? directory.string() + ": its PSD" : run.run->label(results::A_PSD_FILE)) +
                   ": " + run.run->psd_problem;
    return {};
  }
  if (run.run->measured) return {spectrum::LogLogPsd(run.run->psd), run.run->measured};
  if (!allows_q(run.run->q, mission.q)) {
    loaded.notes.push_back(directory.string() + ": made at Q " + results::q_description(run.run->q) +
                           "; its a.psd is computed at the mission's Q " + cli::formatted("%g", mission.q));
  }
  return {spectrum::LogLogPsd(run.run->psd), std::nullopt};
}

// A record stands for one phase's occurrence as long as the phase says;
// what that does to its values, told once.
std::string record_duration_note(const Phase& phase, const fs::path& directory, double record_s) {
  if (phase.duration_s == record_s && phase.occurrences == 1) return {};
  return cli::formatted("%s: phase \"%s\": the record's fatigue values are scaled from its %g s to %g s x %ld; its "
                        "largest response peaks are the record's own, not scaled",
                        directory.string().c_str(), phase.name.c_str(), record_s, phase.duration_s, phase.occurrences);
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

std::vector<fs::path> mission_inputs(const fs::path& mission_file) {
  std::vector<fs::path> inputs{mission_file};
  const MissionRead read = read_mission_file(mission_file);
  if (!read.mission) return inputs;
  for (const Phase& phase : read.mission->phases) {
    for (const fs::path& path : phase.paths) {
      inputs.push_back(path);
      if (phase.source == Phase::Source::psd) continue;
      const std::vector<fs::path> files = results::run_input_files(path);
      inputs.insert(inputs.end(), files.begin(), files.end());
    }
  }
  return inputs;
}

LoadedEnvironments load_environments(const Mission& mission) {
  LoadedEnvironments loaded;
  for (const Phase& phase : mission.phases) {
    PhaseEnvironment environment{phase, {}, {}, {}};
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
        RunEnvironment run = run_environment(path, mission, loaded);
        if (!run.psd) {
          loaded.error += " (" + phase_label(mission, phase) + ")";
          loaded.phases.clear();
          return loaded;
        }
        environment.measurements.push_back(std::move(*run.psd));
        environment.measured.resize(environment.measurements.size() - 1);
        if (run.measured && phase.kind == Phase::Kind::sine_on_random) {
          // A record's spectra are measured, not a Gaussian response: no
          // Rice envelope can put the tones on them.
          loaded.error = label + ": a record's measured spectra take no tones: give the tones' phase a PSD or a "
                                 "kolmaren run (" + phase_label(mission, phase) + ")";
          loaded.phases.clear();
          return loaded;
        }
        if (run.measured && phase.kurtosis) {
          // A record's values are measured from its own samples, kurtosis and all.
          loaded.error = label + ": a record's measured spectra hold its own kurtosis: leave kurtosis out of the "
                                 "phase, or give it the record's PSD (" + phase_label(mission, phase) + ")";
          loaded.phases.clear();
          return loaded;
        }
        if (run.measured) {
          const std::string note = record_duration_note(phase, path, run.measured->duration_s);
          if (!note.empty()) loaded.notes.push_back(note);
          environment.measured.push_back(std::move(run.measured));
        }
      }
      environment.origins.push_back(label);
    }
    loaded.phases.push_back(std::move(environment));
  }
  return loaded;
}

}  // namespace kolmaren::mission
