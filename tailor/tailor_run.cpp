#include "tailor/tailor_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/messages.h"
#include "output/formats.h"
#include "results/file_names.h"
#include "results/text.h"
#include "spectrum/exact_response.h"
#include "spectrum/sweep.h"
#include "tailor/classical.h"
#include "tailor/fields.h"
#include "tailor/margins.h"
#include "tailor/mission_tailor.h"
#include "tailor/requirement.h"
#include "tailor/test_profile.h"
#include "tailor/test_run.h"

namespace kolmaren::tailor {

namespace {

// Searches run again at most this many times to meet the exact requirement,
// each aiming this far above it (0.001 dB).
constexpr int EXACT_ATTEMPTS = 4;
constexpr double EXACT_AIM = 1.000115;

// kolmaren's grid is cut below 1 Hz: velocity and displacement lose meaning
// and a log axis its floor.
constexpr double LOWEST_BAND_HZ = 1.0;

TailorOutcome cannot(std::string reason) {
  TailorOutcome outcome;
  outcome.error = std::move(reason);
  return outcome;
}

// Q of the test: the one given, or the fields' own as their files show it;
// either way it must print as the fields' Q does, in the fatigue file name
// and on the damping line, or kolmaren-compare would not take the test.
struct TestQ {
  double q = 0.0;
  std::string error;
};

TestQ test_q(const results::RunQ& fields_q, std::optional<double> given) {
  TestQ t;
  if (given) {
    t.q = *given;
  } else if (fields_q.bounded && fields_q.damping && *fields_q.damping > 0.0) {
    t.q = std::clamp(1.0 / (2.0 * *fields_q.damping), fields_q.low, fields_q.high);
  } else {
    t.error = "the fields' Q cannot be told from their files (" + results::q_description(fields_q) +
              "); give it with --q";
    return t;
  }
  const AnalysisParameters params = run_parameters(FATIGUE_CHOICE_EXPONENT_4, t.q, 1.0);
  const std::string damping = results::formatted("%5.3lf", params.damping_ratio);
  const long whole = results::whole_part_int32(params.q);
  std::string trimmed = damping.substr(damping.find_first_not_of(' '));
  if (trimmed != fields_q.damping_text || (fields_q.whole && whole != *fields_q.whole))
    t.error = results::formatted("Q %g would be written as Q%ld with damping %s, the fields' as Q%ld with damping %s",
                     t.q, whole, trimmed.c_str(), fields_q.whole.value_or(0),
                     fields_q.damping_text.c_str());
  return t;
}

struct Band {
  double lo = 0.0;
  double hi = 0.0;
};

// The band the fields' breakpoints span, unless one is given.
Band test_band(const std::vector<FieldRun>& fields, const Options& options) {
  if (options.band_lo_hz) return {*options.band_lo_hz, *options.band_hi_hz};
  Band band{INFINITY, -INFINITY};
  for (const FieldRun& field : fields) {
    for (double f : field.breakpoint_hz) {
      band.lo = std::min(band.lo, f);
      band.hi = std::max(band.hi, f);
    }
  }
  return band;
}

std::string field_table(const std::vector<FieldRun>& fields) {
  std::string text = " Field runs:\n";
  for (const FieldRun& field : fields) {
    text += results::formatted("   %s: %.6g s (%s), %.3f GRMS, fatigue", cli::printable(field.directory).c_str(),
                   field.duration_s, cli::printable(field.duration_source).c_str(), field.overall_grms);
    for (const FieldFatigue& f : field.fatigue) text += results::formatted(" b=%g (%s)", f.exponent, f.source.c_str());
    text += "\n";
  }
  return text;
}

}  // namespace

std::string breakpoint_lines(const TestProfile& written, const Analysis& run) {
  std::string text = "     Freq (Hz)   PSD (G^2/Hz)   Slope (dB/octave)\n";
  for (size_t i = 0; i < written.breakpoints.size(); ++i) {
    text += results::formatted("   %11s   %12s", written.freq_text[i].c_str(), written.level_text[i].c_str());
    if (i > 0) text += results::formatted("   %+14.2f", slope_db_per_octave(run.slopes.s[i - 1]));
    text += "\n";
  }
  return text;
}

// The test's response computed exactly from its breakpoints as written.
std::vector<double> exact_response(const std::vector<Breakpoint>& breakpoints, const std::vector<double>& fn,
                                   const AnalysisParameters& run) {
  std::vector<spectrum::PsdBreakpoint> psd;
  for (const Breakpoint& b : breakpoints) psd.push_back({b.freq_hz, b.level});
  std::vector<double> response;
  for (const spectrum::ExactRow& row : spectrum::exact_response_spectrum(spectrum::LogLogPsd(psd), fn, run.damping_ratio)) {
    response.push_back(row.response_grms);
  }
  return response;
}

// Searches for a profile, measuring candidates by kolmaren's 1 Hz grid sum,
// whose response the files will print. Judged exactly, the grid's error
// (largest at and below the band's first breakpoint, where it over-counts
// the response) can leave the written profile short; the requirement is then
// raised at those rows by what the exact response lacks and the search run
// again, a few times at most.
TestProfile exact_or_printed_profile(TailorProblem problem, bool as_printed) {
  TestProfile written = tailor_test_profile(problem);
  if (as_printed || !written.met) return written;
  const TailorProblem base = problem;
  std::vector<double> raise(problem.fn.size(), 1.0);
  int analyses = written.analyses;
  for (int attempt = 0; attempt < EXACT_ATTEMPTS; ++attempt) {
    const std::vector<double> exact = exact_response(written.breakpoints, problem.fn, problem.runs.front());
    const std::unique_ptr<Analysis> grid = analyse(written.breakpoints, problem.runs.front());
    bool short_of = false;
    for (size_t r = 0; r < problem.fn.size(); ++r) {
      if (!problem.judged[r]) continue;
      const double needed = std::sqrt(base.required_r2[r]) * EXACT_AIM;
      if (!(exact[r] >= needed)) {
        short_of = true;
        // The grid over-counts here by about grid / exact for this shape.
        raise[r] = std::max(raise[r] * needed / exact[r], grid->sweep.response[r] / exact[r] * EXACT_AIM);
      }
    }
    if (!short_of) break;
    for (size_t r = 0; r < problem.fn.size(); ++r) {
      problem.required_r2[r] = base.required_r2[r] * raise[r] * raise[r];
      problem.required_response[r] = base.required_response[r] * raise[r];
      for (size_t e = 0; e < problem.runs.size(); ++e) {
        problem.required_fatigue[e][r] =
            base.required_fatigue[e][r] * std::pow(raise[r], problem.runs[e].fatigue_exponent);
      }
    }
    written = tailor_test_profile(problem);
    analyses += written.analyses;
    if (!written.met) break;
  }
  written.analyses = analyses;
  return written;
}

namespace {

std::string exponent_text(double b) { return results::formatted("%g", b); }

// The classical equivalence for one field judged exactly: the field's PSD
// scaled by one factor. It takes the searched profile's place where it meets
// every requirement with a lower GRMS and no more breakpoints than allowed;
// the summary names its GRMS either way.
struct Classical {
  std::optional<ClassicalProfile> profile;
  double grms = 0.0;
  bool kept = false;
};

Classical classical_alternative(const std::vector<FieldRun>& fields, const std::vector<results::RunDirectory>& runs,
                                const Options& options, const std::vector<double>& fn, const Requirement& requirement,
                                const std::vector<AnalysisParameters>& params, const MarginSettings& judged,
                                double searched_grms) {
  Classical classical;
  if (fields.size() != 1 || options.as_printed || runs.front().psd.size() < 2) return classical;
  ClassicalSettings settings;
  settings.field_duration_s = fields.front().duration_s;
  settings.test_duration_s = *options.duration_s;
  for (const FieldFatigue& fatigue : fields.front().fatigue) settings.exponents.push_back(fatigue.exponent);
  settings.margin_db = options.margin_db;
  settings.life_factor = options.life_factor;
  std::vector<double> judged_rows;
  for (size_t r = 0; r < fn.size(); ++r) {
    if (requirement.judged[r]) judged_rows.push_back(fn[r]);
  }
  classical.profile = classical_profile(runs.front().psd, settings, judged_rows);
  const std::vector<Breakpoint>& breakpoints = classical.profile->profile.breakpoints;
  classical.grms = analyse(breakpoints, params.front())->overall.acceleration;
  const bool spans_band = breakpoints.front().freq_hz <= judged.band_lo_hz && breakpoints.back().freq_hz >= judged.band_hi_hz;
  if (!spans_band || static_cast<int>(breakpoints.size()) > options.max_breakpoints || !(classical.grms < searched_grms)) {
    return classical;
  }
  classical.kept = judge_margins(fields, fn, exact_response(breakpoints, fn, params.front()), params, judged).met;
  return classical;
}

std::vector<double> judged_fn(const std::vector<double>& fn, const Requirement& requirement) {
  std::vector<double> judged;
  for (size_t r = 0; r < fn.size(); ++r) {
    if (requirement.judged[r]) judged.push_back(fn[r]);
  }
  if (judged.empty()) judged.push_back(NAN);
  return judged;
}

}  // namespace

TailorOutcome run_tailor(const Options& options) {
  if (!options.mission_file.empty()) return run_mission_tailor(options);
  const auto started = std::chrono::steady_clock::now();
  TailorOutcome outcome;

  results::LoadOptions load;
  load.q = options.q;
  load.duration_s = options.field_duration_s;
  load.duration_option = "--field-duration";
  load.q_required = !options.as_printed;
  const LoadedFiles field_files = load_field_files(options.fields, load);
  for (const std::string& note : field_files.notes) outcome.notes += cli::printable(note) + "\n";
  if (!field_files.error.empty()) return cannot(field_files.error);
  const FieldSpectra choice{options.as_printed, options.exponents};
  std::vector<std::string> gaps;
  const std::vector<double> judged_b = judged_exponents(field_files.runs, choice, gaps);
  for (const std::string& gap : gaps) outcome.notes += cli::printable(gap) + "\n";
  if (judged_b.empty()) {
    return cannot("no fatigue exponent to tailor for: the fields have no fatigue file in common; give --exponents");
  }
  std::vector<FieldRun> fields;
  for (const results::RunDirectory& run : field_files.runs) {
    LoadedField loaded = field_spectra(run, judged_b, choice);
    if (!loaded.field) return cannot(loaded.error);
    fields.push_back(std::move(*loaded.field));
  }
  if (const std::string mismatch = fields_mismatch(fields); !mismatch.empty()) return cannot(mismatch);

  const TestQ q = test_q(fields.front().q, options.q);
  if (!q.error.empty()) return cannot(q.error);
  Band band = test_band(fields, options);
  if (!(band.lo >= LOWEST_BAND_HZ)) return cannot(results::formatted("the band starts at %g Hz, below 1 Hz", band.lo));

  // The sweep's natural frequencies, which the fields must show as printed.
  // A record's measured spectra stop at a tenth of its sample rate: its rows
  // are the sweep's first ones, and the band ends where they do.
  std::vector<double> fn(SWEEP_MAX_ROWS);
  fn.resize(static_cast<size_t>(natural_frequencies(fn.data())));
  const FieldRun& shortest = *std::min_element(fields.begin(), fields.end(), [](const FieldRun& a, const FieldRun& b) {
    return a.fn_text.size() < b.fn_text.size();
  });
  const size_t held = shortest.fn_text.size();
  bool same_rows = held > 0 && held <= fn.size();
  for (size_t r = 0; same_rows && r < held; ++r)
    same_rows = results::formatted("%lf", fn[r]) == shortest.fn_text[r];
  if (!same_rows) return cannot(shortest.directory + ": vrs.txt does not list kolmaren's natural frequencies");
  if (held < fn.size()) {
    // Up to the whole hertz above the last row, so that the profile's last
    // breakpoint reads as one; the rows beyond are not judged.
    const double band_end = std::ceil(fn[held - 1]);
    if (band.hi > band_end) {
      outcome.notes += results::formatted("natural frequencies above %g Hz are not in the spectra of %s (a record "
                                          "reaches a tenth of its sample rate): the band ends at %g Hz, not %g Hz\n",
                                          fn[held - 1], cli::printable(shortest.directory).c_str(), band_end, band.hi);
      band.hi = band_end;
    }
    if (!(band.hi > band.lo)) return cannot("the fields' spectra hold no natural frequency in the band");
    for (FieldRun& field : fields) {
      field.response.resize(fn.size(), 0.0);
      if (!field.measured_peak.empty()) field.measured_peak.resize(fn.size());
      for (FieldFatigue& f : field.fatigue) f.values.resize(fn.size(), 0.0);
    }
  }

  std::vector<ExponentFatigue> exponents;
  std::vector<AnalysisParameters> runs;
  for (size_t e = 0; e < fields.front().fatigue.size(); ++e) {
    ExponentFatigue x;
    x.fatigue_choice = fields.front().fatigue[e].fatigue_choice;
    for (const FieldRun& field : fields) x.by_field.push_back(field.fatigue[e].values);
    exponents.push_back(std::move(x));
    runs.push_back(run_parameters(x.fatigue_choice, q.q, *options.duration_s));
  }
  RequirementSettings settings;
  settings.test_duration_s = *options.duration_s;
  settings.margin_db = options.margin_db;
  settings.life_factor = options.life_factor;
  settings.band_lo_hz = band.lo;
  settings.band_hi_hz = band.hi;
  std::vector<FieldResponse> responses;
  for (const FieldRun& field : fields) responses.push_back({field.response, field.duration_s, field.measured_peak});
  const Requirement requirement = field_requirement(fn, exponents, responses, q.q, settings);

  TailorProblem problem;
  problem.fn = fn;
  problem.required_r2 = requirement.required_r2;
  problem.judged = requirement.judged;
  problem.band_lo_hz = band.lo;
  problem.band_hi_hz = band.hi;
  problem.damping_ratio = runs.front().damping_ratio;
  problem.q = runs.front().q;
  problem.max_breakpoints = options.max_breakpoints;
  problem.runs = runs;
  problem.required_fatigue = requirement.required_fatigue;
  problem.required_response = requirement.required_response;
  for (const FieldRun& field : fields)
    problem.preferred_hz.insert(problem.preferred_hz.end(), field.breakpoint_hz.begin(),
                                field.breakpoint_hz.end());
  TestProfile written = exact_or_printed_profile(problem, options.as_printed);
  if (!written.met) return cannot("no test profile: " + written.reason);
  MarginSettings judged;
  judged.test_duration_s = *options.duration_s;
  judged.margin_db = options.margin_db;
  judged.life_factor = options.life_factor;
  judged.band_lo_hz = band.lo;
  judged.band_hi_hz = band.hi;
  judged.printed = options.as_printed;
  const Classical classical = classical_alternative(fields, field_files.runs, options, fn, requirement, runs, judged,
                                                    analyse(written.breakpoints, runs.front())->overall.acceleration);
  if (classical.kept) {
    const int analyses = written.analyses;
    written = classical.profile->profile;
    written.analyses = analyses;
  }
  const auto entered = std::make_unique<BreakpointTable>(breakpoint_table(written.breakpoints));
  const std::unique_ptr<Analysis> analysis = analyse(written.breakpoints, runs.front());
  TestRunFiles files;
  files.directory = options.output;
  for (size_t i = 0; i < written.breakpoints.size(); ++i)
    files.breakpoint_file += written.freq_text[i] + " " + written.level_text[i] + "\n";
  files.entered = entered.get();
  files.analysis = analysis.get();
  files.runs = runs;
  if (const std::string failure = write_test_run(files); !failure.empty()) return cannot(failure);

  const std::vector<double> test_response =
      options.as_printed ? std::vector<double>(analysis->sweep.response, analysis->sweep.response + analysis->sweep.rows)
                         : exact_response(written.breakpoints, fn, runs.front());
  const Margins margins = judge_margins(fields, fn, test_response, runs, judged);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

  std::string& s = outcome.summary;
  s += results::formatted("kolmaren-tailor: a %g s test covering %zu field run%s by fatigue damage equivalence\n\n",
              *options.duration_s, fields.size(), fields.size() == 1 ? "" : "s");
  s += field_table(fields);
  std::string exps;
  for (const AnalysisParameters& p : runs) exps += (exps.empty() ? "" : " and ") + exponent_text(p.fatigue_exponent);
  s += results::formatted(" Q %g (damping %s), fatigue exponent %s\n", q.q, fields.front().q.damping_text.c_str(), exps.c_str());
  s += results::formatted(" Required: the fields' largest fatigue value, margin %g dB (PSD), life factor %g,\n",
              options.margin_db, options.life_factor);
  s += results::formatted(" at the %d natural frequencies from %.2f to %.2f Hz within the band %g to %g Hz\n\n",
              margins.rows_judged, judged_fn(fn, requirement).front(), judged_fn(fn, requirement).back(),
              band.lo, band.hi);
  s += results::formatted(" Test profile, %zu breakpoints (%s/%s):\n", written.breakpoints.size(),
              cli::printable(options.output).c_str(), BREAKPOINT_FILE);
  s += breakpoint_lines(written, *analysis);
  s += results::formatted(" Overall acceleration %.3f GRMS\n", analysis->overall.acceleration);
  if (classical.profile) {
    s += results::formatted(" The field scaled by the classical factor %.4g (%s governs): %.3f GRMS, %zu breakpoints%s\n",
                            classical.profile->factor, classical.profile->governs.c_str(), classical.grms,
                            classical.profile->profile.breakpoints.size(),
                            classical.kept ? "; kept, as the lower" : "");
  }
  s += "\n";
  for (const FatigueMargin& f : margins.fatigue)
    s += results::formatted(" Smallest fatigue margin, exponent %g: %+.2f dB at %.2f Hz (required %+.2f dB)\n", f.exponent,
                f.smallest_db, f.fn, f.required_db);
  s += results::formatted(" Smallest response margin %+.2f dB at %.2f Hz", margins.smallest_vrs.db, margins.smallest_vrs.fn);
  if (std::isfinite(margins.smallest_ers.db))
    s += results::formatted(", extreme response %+.2f dB at %.2f Hz", margins.smallest_ers.db, margins.smallest_ers.fn);
  s += results::formatted(" (required %+.2f dB)\n", options.margin_db);
  if (margins.largest_ers_excess_db) {
    s += results::formatted(" Largest extreme-response excess over the fields %+.2f dB at %.2f Hz", *margins.largest_ers_excess_db,
                margins.ers_fn);
    s += *margins.largest_ers_excess_db > options.overtest_db
             ? results::formatted(": over-test risk, above %g dB\n", options.overtest_db)
             : results::formatted(" (over-test limit %g dB)\n", options.overtest_db);
  }
  s += results::formatted(" Tailored in %.2f s with %d analyses; the test's kolmaren run is in %s/\n", took.count(),
              written.analyses, cli::printable(options.output).c_str());
  if (!margins.met) {
    outcome.error = "the written test falls short of the requirement";
    return outcome;
  }
  outcome.status = gaps.empty() ? EXIT_MET : EXIT_PARTLY;
  return outcome;
}

}  // namespace kolmaren::tailor
