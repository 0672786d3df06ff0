// What kolmaren-compare judges, without what it writes: a test run (or
// record folder) loaded and judged against a field run or a mission, with
// the notes the loading gave and the summary it prints. The program and the
// Python module both judge through it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "compare/mission_field.h"
#include "compare/run.h"
#include "judge/verdict.h"
#include "mission/mission_file.h"
#include "spectrum/units.h"

namespace kolmaren::compare {

// What a comparison is judged with: the requirement, the spectra chosen, Q
// where the files leave it open, and the durations given.
struct JudgingOptions {
  judge::Requirement requirement;
  SpectraChoice spectra;
  std::optional<double> q;
  std::optional<double> field_duration;
  std::optional<double> test_duration;
  std::optional<double> field_kurtosis;  // the field run's, by the amplitude-modulated model
  spectrum::UnitSystem units = spectrum::UnitSystem::g_inch;  // the summary's overall values
};

struct Judged {
  RunFiles field;  // the field run; for a mission, the mission at the test's rows
  RunFiles test;
  std::optional<MissionField> mission;
  judge::Comparison comparison;
  std::string summary;  // the summary as printed, before the table
  // A test file's phases' PSDs and tones, in turn, for the picture.
  std::vector<std::vector<spectrum::PsdBreakpoint>> test_psds;
  std::vector<spectrum::Tone> test_tones;
};

// The field run against the test run. Notes that do not stop the judging
// (files left out, exponents not judged, rows only one run has) are added
// to `notes` in the order found, also when it stops.
Expected<Judged> judge_runs(const std::string& field_dir, const std::string& test_dir, const JudgingOptions& options,
                            std::vector<std::string>& notes);

// The test run against a mission read whole; `mission_name` names it in
// messages as the user gave it.
Expected<Judged> judge_against_mission(const mission::Mission& mission, const std::string& mission_name,
                                       const std::string& test_dir, const JudgingOptions& options,
                                       std::vector<std::string>& notes);

// A test given as a file of phases (--test), combined as a mission's, at
// the test file's Q: against the mission `mission_file` at kolmaren's
// natural frequencies, or (mission_file empty) against the field run
// `field_dir` at its rows.
Expected<Judged> judge_test_file(const std::string& test_file, const std::string& mission_file,
                                 const std::string& field_dir, const JudgingOptions& options,
                                 std::vector<std::string>& notes);

}  // namespace kolmaren::compare
