/*
 * Loads what a comparison needs, judges it, and returns the result with its console summary. Three
 * entry points cover the cases: judge_runs takes field and test directories, judge_against_mission
 * takes a mission as the field and a test directory, and judge_test_file takes a test file against
 * a mission file or a field directory. Each follows the same order: load, gather the loaders'
 * notes into `notes`, keep the rows common to both sides, call compare_runs, then set not_judged
 * from what the band needed. The mission paths also add a shock verdict and phase shares to the
 * summary. A failure returns its reason, with `notes` keeping what was gathered before it.
 */
#include "compare/judging.h"

#include <algorithm>

#include "cli/formatted.h"
#include "compare/phase_shares.h"
#include "compare/report.h"
#include "judge/shock.h"
#include "mission/non_gaussian.h"
#include "mission/phase_text.h"
#include "spectrum/exact_response.h"

namespace kolmaren::compare {
namespace {

// Field and test share Q and the spectra options; only the duration and the option named in its
// messages differ.
results::LoadOptions load_options(const JudgingOptions& options, std::optional<double> duration,
                                  const char* duration_option) {
  results::LoadOptions load;
  load.q = options.q;
  load.duration_s = duration;
  load.duration_option = duration_option;
  // Printed values are judged as they stand; the exact spectra need Q.
  load.q_required = !options.spectra.as_printed;
  return load;
}

void add(std::vector<std::string>& notes, const std::vector<std::string>& more) {
  notes.insert(notes.end(), more.begin(), more.end());
}

// The shock verdict's lines, after a blank one; nothing without shocks.
std::string shock_text(const judge::Comparison& c) {
  return c.shock ? "\n" + judge::shock_verdict_text(*c.shock) : "";
}

// The match is on exact floating-point equality and takes the first hit, so a row is found only
// where both vectors hold the identical value.
std::optional<std::size_t> index_of(const std::vector<double>& fn_hz, double fn) {
  const auto at = std::find(fn_hz.begin(), fn_hz.end(), fn);
  return at == fn_hz.end() ? std::nullopt : std::optional(static_cast<std::size_t>(at - fn_hz.begin()));
}

// What judges the shocks: the test file's shock phases, or the test's
// extreme response.
std::string shock_test_text(const mission::Mission* test_file) {
  // Only shock phases are listed, joined by "; "; without a test file, or with no shock phases in
  // it, the text falls back to the extreme response.
  std::string phases;
  if (test_file != nullptr) {
    for (const mission::Phase& phase : test_file->phases) {
      if (phase.shock()) phases += (phases.empty() ? "" : "; ") + phase.name + " (" + mission::source_text(phase) + ")";
    }
  }
  if (!phases.empty()) return "the test's shock SRS: " + phases;
  return "the test's extreme response (its vibration alone; a shock test is judged by its SRS when given as a "
         "shock phase of --test)";
}

// Where the mission holds shocks, their requirement against the test at the
// comparison's rows: the test file's shock SRS where it has shock phases,
// else the test's extreme response.
Expected<bool> add_shock_verdict(judge::Comparison& c, const MissionField& field, const RunFiles& test,
                                 const mission::MissionSpectra* test_spectra, const mission::Mission* test_file,
                                 const Requirement& requirement) {
  // Without shocks in the mission this returns false: not an error, only no verdict.
  if (!field.spectra.shocks) return false;
  const mission::ShockSpectra& shocks = *field.spectra.shocks;
  // The test's own shock SRS is used only when test spectra are passed and hold shocks.
  // judge_against_mission passes none, so there the test's extreme response always judges.
  const bool by_shock_test = test_spectra != nullptr && test_spectra->shocks.has_value();
  std::vector<double> fn_hz, field_g, test_g;
  // A row missing from either side is skipped. A test row with no extreme response counts as 0 G.
  for (const judge::Row& row : c.rows) {
    const std::optional<std::size_t> i = index_of(field.spectra.total.fn_hz, row.fn_hz);
    const std::vector<double>& test_fn = by_shock_test ? test_spectra->total.fn_hz : test.spectra.fn_hz;
    const std::optional<std::size_t> k = index_of(test_fn, row.fn_hz);
    if (!i || !k) continue;
    fn_hz.push_back(row.fn_hz);
    field_g.push_back(shocks.maximax_g[*i]);
    test_g.push_back(by_shock_test ? test_spectra->shocks->maximax_g[*k]
                                   : test.spectra.extreme_response_grms[*k].value_or(0.0));
  }
  Expected<judge::ShockVerdict> verdict =
      judge::judge_shocks(fn_hz, field_g, test_g, requirement, shock_test_text(by_shock_test ? test_file : nullptr));
  if (!verdict) return unexpected(verdict.reason());
  // The flag is set after judging so the verdict records which test quantity it judged.
  verdict->by_shock_test = by_shock_test;
  c.shock = std::move(*verdict);
  return true;
}

// --field-kurtosis: the field run's Gaussian spectra made those of the
// amplitude-modulated model; a record's are measured, kurtosis and all.
Expected<bool> non_gaussian_field(RunFiles& field, double kurtosis) {
  // A record's measured spectra already reflect its kurtosis, so applying the model again is
  // refused.
  if (field.spectra.source == results::SpectraSource::measured) {
    return unexpected(field.files.directory + ": a record's measured spectra hold its own kurtosis: --field-kurtosis "
                                              "is for a field given by its PSD");
  }
  mission::apply_kurtosis(field.spectra, kurtosis, field.spectra.duration_s);
  return true;
}

// The summary says, after what is judged, that the field is non-Gaussian.
void add_kurtosis_line(std::string& summary, const RunFiles& field, double kurtosis) {
  // The field's fatigue exponents are passed so the line can speak of each.
  std::vector<double> exponents;
  for (const results::FatigueSpectrum& fatigue : field.spectra.fatigue) exponents.push_back(fatigue.exponent);
  const std::string line = "Field non-Gaussian: " + mission::kurtosis_text(kurtosis, exponents) +
                           "; its extreme response the model's most probable largest peak\n";
  // The line goes just after the newline that ends the line before "Requirement:"; without that
  // marker it is appended at the end.
  const std::size_t at = summary.find("\nRequirement:");
  summary.insert(at == std::string::npos ? summary.size() : at + 1, line);
}

}  // namespace

// Kurtosis is applied after the gaps are found but before the common rows and the comparison, so
// the margins are taken against the non-Gaussian field.
Expected<Judged> judge_runs(const std::string& field_dir, const std::string& test_dir, const JudgingOptions& options,
                            std::vector<std::string>& notes) {
  const Requirement& requirement = options.requirement;
  Expected<RunFiles> field = load_run(field_dir, load_options(options, options.field_duration, "--field-duration"));
  if (!field) return unexpected(field.reason());
  Expected<RunFiles> test = load_run(test_dir, load_options(options, options.test_duration, "--test-duration"));
  if (!test) return unexpected(test.reason());
  add(notes, field->files.notes);
  add(notes, test->files.notes);
  const Expected<std::vector<std::string>> gaps = judged_spectra(*field, *test, options.spectra);
  if (!gaps) return unexpected(gaps.reason());
  add(notes, *gaps);
  if (options.field_kurtosis) {
    if (Expected<bool> made = non_gaussian_field(*field, *options.field_kurtosis); !made) return unexpected(made.reason());
  }
  const CommonRows common = keep_common_rows(*field, *test, requirement.band_low_hz, requirement.band_high_hz);
  add(notes, common.notes);
  Expected<Comparison> outcome = compare_runs(*field, *test, requirement);
  if (!outcome) return unexpected(outcome.reason());
  // not_judged is rebuilt in order: the spectra gaps, then the rows the band needed, then the
  // narrow-band caveat.
  outcome->not_judged = *gaps;
  add(outcome->not_judged, common.needed);
  const NarrowBandCaveat caveat = narrow_band_caveat(*field, *test, requirement.band_low_hz, requirement.band_high_hz);
  if (!caveat.note.empty()) notes.push_back(caveat.note);
  if (!caveat.unconfirmed.empty()) outcome->not_judged.push_back(caveat.unconfirmed);
  // The note is added only when nothing falls short yet some rows are doubtful.
  if (outcome->short_of.empty() && !outcome->doubtful.empty()) {
    notes.push_back("covered as printed, but not confirmed: the 1 Hz grid's error bound could take a margin below the "
                    "requirement at " + ranges_text(outcome->doubtful));
  }
  // No mission here, so that member stays empty.
  Judged judged{std::move(*field), std::move(*test), std::nullopt, std::move(*outcome), {}, {}, {}};
  judged.summary = summary_text(judged.field, judged.test, requirement, judged.comparison, options.units);
  // Added after the summary is built, since it is placed relative to the summary's Requirement
  // line.
  if (options.field_kurtosis) add_kurtosis_line(judged.summary, judged.field, *options.field_kurtosis);
  return judged;
}

Expected<Judged> judge_against_mission(const mission::Mission& mission, const std::string& mission_name,
                                       const std::string& test_dir, const JudgingOptions& options,
                                       std::vector<std::string>& notes) {
  const Requirement& requirement = options.requirement;
  // The test is loaded at the mission's Q, and its messages name the mission's q rather than an
  // option.
  results::LoadOptions load;
  load.q = mission.q;
  load.q_option = "the q of " + mission_name;
  load.duration_s = options.test_duration;
  load.duration_option = "--test-duration";
  Expected<RunFiles> test = load_run(test_dir, load);
  if (!test) return unexpected(test.reason());
  add(notes, test->files.notes);
  LoadedMissionField loaded = mission_field(mission, *test, options.spectra.exponents);
  add(notes, loaded.notes);
  // The loader's notes are added before the failure check, so warnings still reach the caller when
  // the field cannot be made.
  if (!loaded.field) return unexpected(loaded.error);
  MissionField& field = *loaded.field;
  // A record's spectra stop where its Welch PSD does: the rows the
  // test holds beyond the mission's are named, and needed where the band is.
  CommonRows common = keep_common_rows(field.field, *test, requirement.band_low_hz, requirement.band_high_hz);
  // A record as the test: the mission, computed at its rows, may reach
  // higher, and the rows it holds beyond the record's are named the same way.
  if (common.notes.empty()) {
    // Only when keep_common_rows named nothing is the reach checked the other way, the mission's
    // reach_hz against the test's row count; its result replaces `common` entirely.
    common = rows_beyond(field.reach_hz, test->files.fn_hz.size(), mission_name, test_dir, requirement.band_low_hz,
                         requirement.band_high_hz);
  }
  add(notes, common.notes);
  Expected<Comparison> outcome = compare_runs(field.field, *test, requirement);
  if (!outcome) return unexpected(outcome.reason());
  outcome->not_judged = common.needed;
  // Null test spectra and test file: the shock requirement is judged against the test's extreme
  // response.
  if (Expected<bool> shocks = add_shock_verdict(*outcome, field, *test, nullptr, nullptr, requirement); !shocks) {
    return unexpected(shocks.reason());
  }
  // field.field is copied here because `field` is still read by the summary below and is moved
  // into judged.mission only after it.
  Judged judged{field.field, std::move(*test), std::nullopt, std::move(*outcome), {}, {}, {}};
  judged.summary = summary_text(mission_lines(mission, field, "field", options.units),
                                mission_spectra_line(field, judged.test), judged.test, requirement, judged.comparison,
                                options.units) +
                   "\n" + phase_shares_text(field, judged.comparison) + shock_text(judged.comparison);
  judged.mission = std::move(field);
  return judged;
}

namespace {

// Describes how a test file's spectra were made: phases' damage summed, response and extreme
// response enveloped.
std::string test_file_spectra_line() {
  return "Spectra judged: exact, at the test file's Q: its phases' damage summed (each for its duration times its\n"
         "  occurrences), their response and extreme response enveloped, as a mission's; the field's likewise\n";
}

// Each reader warning reaches `notes` with a "warning: " prefix; a failed read returns only its
// error.
Expected<mission::Mission> read_mission(const std::string& file, std::vector<std::string>& notes) {
  mission::MissionRead read = mission::read_mission_file(file);
  if (!read.mission) return unexpected(read.error);
  for (const std::string& warning : read.warnings) notes.push_back("warning: " + warning);
  return std::move(*read.mission);
}

}  // namespace

// A test file is judged either against a mission file, at the standard natural frequencies, or
// against a field directory, at that run's rows. The chosen rows fix where the test file's spectra
// are computed.
Expected<Judged> judge_test_file(const std::string& test_file_name, const std::string& mission_file,
                                 const std::string& field_dir, const JudgingOptions& options,
                                 std::vector<std::string>& notes) {
  const Requirement& requirement = options.requirement;
  const Expected<mission::Mission> test_file = read_mission(test_file_name, notes);
  if (!test_file) return unexpected(test_file.reason());
  std::optional<mission::Mission> life;
  std::optional<RunFiles> field_run;
  std::vector<double> fn_hz;
  std::vector<std::string> fn_text;
  if (!mission_file.empty()) {
    Expected<mission::Mission> read = read_mission(mission_file, notes);
    if (!read) return unexpected(read.reason());
    life = std::move(*read);
    // The Q values must be equal: a test file at Q 10 against a mission at Q 25 is refused.
    if (life->q != test_file->q) {
      return unexpected(cli::formatted("%s is at Q %g and %s at Q %g: a test is judged at the mission's Q",
                                       test_file_name.c_str(), test_file->q, mission_file.c_str(), life->q));
    }
    // Frequency labels are made to two decimals, to match the rows' text form.
    fn_hz = spectrum::natural_frequencies();
    for (const double f : fn_hz) fn_text.push_back(cli::formatted("%.2f", f));
  } else {
    // The field run is loaded at the test file's Q, so both sides share it.
    results::LoadOptions load = load_options(options, options.field_duration, "--field-duration");
    load.q = test_file->q;
    load.q_option = "the q of " + test_file_name;
    Expected<RunFiles> field = load_run(field_dir, load);
    if (!field) return unexpected(field.reason());
    add(notes, field->files.notes);
    field_run = std::move(*field);
    fn_hz = field_run->files.fn_hz;
    fn_text = field_run->files.fn_text;
  }
  // Exponents come from the option first, then the mission, then the test file. Sorting and
  // deduplicating turns {6.4, 4, 6.4} into {4, 6.4}.
  std::vector<double> exponents =
      options.spectra.exponents ? *options.spectra.exponents : (life ? life->exponents : test_file->exponents);
  std::sort(exponents.begin(), exponents.end());
  exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());

  // The test file is computed at the same rows and exponents as the field side.
  LoadedMissionField test = test_file_run(*test_file, fn_hz, fn_text, exponents);
  add(notes, test.notes);
  if (!test.field) return unexpected(test.error);
  RunFiles& test_run = test.field->field;
  const std::string test_lines = mission_lines(*test_file, *test.field, "test", options.units);
  if (life) {
    LoadedMissionField loaded = mission_field(*life, test_run, exponents, true);
    add(notes, loaded.notes);
    if (!loaded.field) return unexpected(loaded.error);
    MissionField& field = *loaded.field;
    const CommonRows common = keep_common_rows(field.field, test_run, requirement.band_low_hz, requirement.band_high_hz);
    add(notes, common.notes);
    Expected<Comparison> outcome = compare_runs(field.field, test_run, requirement);
    if (!outcome) return unexpected(outcome.reason());
    outcome->not_judged = common.needed;
    if (Expected<bool> shocks =
            add_shock_verdict(*outcome, field, test_run, &test.field->spectra, &*test_file, requirement);
        !shocks) {
      return unexpected(shocks.reason());
    }
    Judged judged{field.field, test_run, std::nullopt, std::move(*outcome), {}, {}, {}};
    // All phases' tones are flattened into one list for drawing; phase PSDs are kept only where a
    // phase has one.
    for (const auto& tones : test.field->phase_tones) judged.test_tones.insert(judged.test_tones.end(), tones.begin(), tones.end());
    for (const auto& psd : test.field->phase_psd) {
      if (!psd.empty()) judged.test_psds.push_back(psd);
    }
    judged.summary = summary_text(mission_lines(*life, field, "field", options.units), test_lines, test_file_spectra_line(), requirement,
                                  judged.comparison) +
                     "\n" + phase_shares_text(field, judged.comparison) + shock_text(judged.comparison);
    judged.mission = std::move(field);
    return judged;
  }
  // The field run's spectra are recomputed at the chosen exponents, so field and test judge the
  // same exponents.
  Expected<results::ResponseSpectra> spectra = judge::run_spectra(field_run->files, exponents, false);
  if (!spectra) return unexpected(spectra.reason());
  field_run->spectra = std::move(*spectra);
  const CommonRows common = keep_common_rows(*field_run, test_run, requirement.band_low_hz, requirement.band_high_hz);
  add(notes, common.notes);
  Expected<Comparison> outcome = compare_runs(*field_run, test_run, requirement);
  if (!outcome) return unexpected(outcome.reason());
  outcome->not_judged = common.needed;
  // The field run is moved and test_run copied; the summary has no phase shares or shock verdict,
  // as no mission is involved.
  Judged judged{std::move(*field_run), test_run, std::nullopt, std::move(*outcome), {}, {}, {}};
  judged.summary =
      summary_text(field_lines(judged.field, options.units), test_lines, test_file_spectra_line(), requirement, judged.comparison);
  return judged;
}

}  // namespace kolmaren::compare
