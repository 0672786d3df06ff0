// kolmaren-compare --mission: the field a test is judged against is a
// mission's phases at the mission's Q, their damage summed and their
// extremes enveloped, computed exactly at the test's natural frequencies;
// the test's spectra are computed exactly from its a.psd at the same Q.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compare/margins.h"
#include "compare/run.h"
#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "page/html_report.h"
#include "spectrum/units.h"

namespace kolmaren::compare {

struct MissionField {
  RunFiles field;  // the mission in the place of a field run; its spectra the mission's
  mission::MissionSpectra spectra;
  std::vector<double> phase_grms;  // per phase: the overall GRMS of its combined environment (mission::combined_psd)
  // Per phase: its combined environment's PSD, and each measurement's where
  // it has several (drawn faint behind the combined one).
  std::vector<std::vector<spectrum::PsdBreakpoint>> phase_psd;
  std::vector<std::vector<std::vector<spectrum::PsdBreakpoint>>> phase_measurements;
  std::vector<std::vector<spectrum::Tone>> phase_tones;  // per phase: a dwell's or sine-on-random's tones
  bool with_records = false;       // a phase measured in a record: its spectra as measured
  // Per record whose judged rows go past its reach: "DIR: from the record's
  // PSD (Gaussian) above X Hz".
  std::vector<std::string> psd_rows;
  std::vector<double> reach_hz;    // kolmaren's natural frequencies as far as every phase holds them
};

struct LoadedMissionField {
  std::optional<MissionField> field;
  std::string error;               // nothing can be judged
  std::vector<std::string> notes;  // for standard error
};

// The test's run is loaded with the mission's Q; `exponents` replaces the
// mission's own where given (--exponents). Sets the test's spectra.
LoadedMissionField mission_field(const mission::Mission& mission, RunFiles& test,
                                 const std::optional<std::vector<double>>& exponents, bool test_spectra_set = false);

// A test file (kolmaren-compare --test: a mission file whose phases make
// the test) as the test's run: its phases' spectra combined as a mission's
// at the rows given (as far as its records reach), for these exponents.
LoadedMissionField test_file_run(const mission::Mission& test, const std::vector<double>& fn_hz,
                                 const std::vector<std::string>& fn_text, const std::vector<double>& exponents);

// The summary lines that describe the mission where a field run's would
// stand, and the line that says what is judged.
// Each phase's overall acceleration in `units`.
std::string mission_lines(const mission::Mission& mission, const MissionField& field, const char* role = "field",
                          spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

// The report's tables of the mission: what is judged (file, Q, exponents,
// phases, exposure) and one row per phase (name, source, duration of an
// occurrence, occurrences, exposure in hours, statistic, GRMS of its
// combined environment).
page::HtmlTable mission_table(const mission::Mission& mission, const MissionField& field);
page::HtmlTable phases_table(const mission::Mission& mission, const MissionField& field,
                             spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);
std::string mission_spectra_line(const MissionField& field, const RunFiles& test);

// For the rows where the fatigue margins and the extreme-response margin are
// smallest: each phase's share of the damage, and the phase the envelope
// of the extremes takes.
std::string phase_shares_text(const MissionField& field, const Comparison& comparison);

}  // namespace kolmaren::compare
