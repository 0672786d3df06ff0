#include "tailor/tailor_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/human.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "output/formats.h"
#include "results/file_names.h"
#include "results/text.h"
#include "spectrum/decibels.h"
#include "spectrum/exact_response.h"
#include "spectrum/sweep.h"
#include "judge/requirement.h"
#include "judge/shaker.h"
#include "judge/tone_background.h"
#include "judge/verdict.h"
#include "results/run_directory.h"
#include "tailor/classical.h"
#include "tailor/environment.h"
#include "tailor/kept_tones.h"
#include "tailor/test_parameters.h"
#include "tailor/test_profile.h"
#include "tailor/test_run.h"

namespace kolmaren::tailor {

namespace {

// Searches run again at most this many times to meet the exact requirement,
// each aiming this far above it (0.001 dB).
constexpr int EXACT_ATTEMPTS = 4;
constexpr double EXACT_AIM = 1.000115;

}  // namespace

std::string breakpoint_lines(const TestProfile& written, const Analysis& run, spectrum::UnitSystem units) {
  const bool si = units == spectrum::UnitSystem::si;
  std::string text = si ? "     Freq (Hz)   PSD (m2/s4/Hz)   Slope (dB/octave)\n"
                        : "     Freq (Hz)   PSD (G^2/Hz)   Slope (dB/octave)\n";
  for (size_t i = 0; i < written.breakpoints.size(); ++i) {
    // The levels as the file writes them, or those times g² to five digits.
    const std::string level = si ? results::formatted("%.5g", written.breakpoints[i].level * spectrum::psd_factor(units))
                                 : written.level_text[i];
    text += results::formatted(si ? "   %11s   %14s" : "   %11s   %12s", written.freq_text[i].c_str(), level.c_str());
    if (i > 0) text += results::formatted("   %+14.2f", slope_db_per_octave(run.slopes.s[i - 1]));
    text += "\n";
  }
  return text;
}

// The test's response computed exactly from its breakpoints as written.
std::vector<double> exact_response(const std::vector<Breakpoint>& breakpoints, const std::vector<double>& fn,
                                   const AnalysisParameters& run) {
  std::vector<double> response;
  for (const spectrum::ExactRow& row :
       spectrum::exact_response_spectrum(spectrum::LogLogPsd(psd_of(breakpoints)), fn, run.damping_ratio)) {
    response.push_back(row.response_grms);
  }
  return response;
}

// How far the exact response of a written profile lies from what each
// judged row needs: below its floor (aimed EXACT_AIM above it), as a ratio
// of responses, 1 where it reaches everywhere, with `raise` taking each short
// row's correction; above its over-test ceiling, where one is set, with
// `cut` taking how far that ceiling must come down.
struct Shortfall {
  double worst = 1.0;
  bool over_ceiling = false;
};

Shortfall exact_shortfall(const TestProfile& written, const TailorProblem& problem, const TailorProblem& base,
                          std::vector<double>& raise, std::vector<double>& cut) {
  const std::vector<double> exact = exact_response(written.breakpoints, problem.fn, problem.runs.front());
  const std::unique_ptr<Analysis> grid = problem.exact ? nullptr : analyse(written.breakpoints, problem.runs.front());
  Shortfall shortfall;
  for (size_t r = 0; r < problem.fn.size(); ++r) {
    if (!problem.judged[r]) continue;
    const double needed = std::sqrt(base.required_r2[r]) * EXACT_AIM;
    if (!(exact[r] >= needed)) {
      shortfall.worst = std::max(shortfall.worst, needed / exact[r]);
      raise[r] *= needed / exact[r];
      // Searched on the grid, which over-counts here by about grid / exact
      // for this shape, the requirement comes up by at least as much.
      if (grid) raise[r] = std::max(raise[r], grid->sweep.response[r] / exact[r] * EXACT_AIM);
    }
    if (r < cut.size() && exact[r] * exact[r] > base.allowed_r2[r] * CEILING_AIM) {
      shortfall.over_ceiling = true;
      cut[r] *= base.allowed_r2[r] * CEILING_AIM / (exact[r] * exact[r]);
    }
  }
  return shortfall;
}

// The problem with each row's requirement raised by `raise` (as a ratio of
// responses) and its ceiling cut by `cut`.
TailorProblem aimed_problem(const TailorProblem& base, const std::vector<double>& raise, const std::vector<double>& cut) {
  TailorProblem problem = base;
  for (size_t r = 0; r < problem.fn.size(); ++r) {
    problem.required_r2[r] = base.required_r2[r] * raise[r] * raise[r];
    problem.required_response[r] = base.required_response[r] * raise[r];
    for (size_t e = 0; e < problem.runs.size(); ++e) {
      problem.required_fatigue[e][r] =
          base.required_fatigue[e][r] * std::pow(raise[r], problem.runs[e].fatigue_exponent);
    }
    if (r < cut.size()) problem.allowed_r2[r] = base.allowed_r2[r] * cut[r];
  }
  return problem;
}

// Searches for a profile as it will be judged. With --as-printed, by
// kolmaren's 1 Hz grid sum, whose response the files print. Otherwise on
// the exact response, aimed EXACT_AIM above the requirement, and checked
// exactly once found: should a row still fall short (or run above its
// ceiling), its requirement is raised (or its ceiling cut) by as much and
// the search run again, a few times at most. Should the last still leave
// rows short, without an over-test ceiling the profile is raised as a
// whole by what they lack, which keeps its shape and costs as little.
// Under a ceiling that would lift the response through it, so the caller's
// exact check decides.
TestProfile checked_exactly(const TailorProblem& problem, double aim) {
  const TailorProblem& base = problem;
  std::vector<double> raise(problem.fn.size(), aim);
  std::vector<double> cut(problem.allowed_r2.size(), 1.0);
  const bool ceiling = !problem.allowed_r2.empty();
  TestProfile written = tailor_test_profile(aimed_problem(base, raise, cut));
  if (!written.met) return written;
  int analyses = written.analyses;
  for (int attempt = 0;; ++attempt) {
    const Shortfall shortfall = exact_shortfall(written, problem, base, raise, cut);
    if (shortfall.worst <= 1.0 && !shortfall.over_ceiling) break;
    const bool raise_whole = shortfall.worst > 1.0 && !ceiling;
    if (attempt == EXACT_ATTEMPTS) {
      if (raise_whole) written = raised_profile(written, shortfall.worst * shortfall.worst);
      break;
    }
    const TestProfile again = tailor_test_profile(aimed_problem(base, raise, cut));
    analyses += again.analyses;
    if (!again.met) {
      // No profile meets the raised requirement: without a ceiling the last
      // one, raised whole; under one, no profile.
      if (raise_whole) {
        written = raised_profile(written, shortfall.worst * shortfall.worst);
      } else {
        written = again;
      }
      break;
    }
    written = again;
  }
  written.analyses = analyses;
  return written;
}

TestProfile exact_or_printed_profile(TailorProblem problem, bool as_printed) {
  if (as_printed) return tailor_test_profile(problem);
  problem.exact = true;
  TestProfile written = checked_exactly(problem, EXACT_AIM);
  if (written.met || problem.allowed_r2.empty()) return written;
  // Under an over-test ceiling the exact search can miss a profile that the
  // grid's search, checked exactly, finds: the slower way then.
  problem.exact = false;
  TestProfile grid = checked_exactly(problem, 1.0);
  grid.analyses += written.analyses;
  return grid;
}

namespace {

// kolmaren writes fatigue files for 4 and 6.4 only: the test's run holds
// those of the environment's exponents, and at least the one of 4, from
// which every reader infers the test's duration. Other exponents reach the
// test through the response they ask for.
std::vector<AnalysisParameters> test_runs(const std::vector<double>& exponents, double q, double seconds) {
  std::vector<AnalysisParameters> runs;
  for (const double b : exponents) {
    if (b == FATIGUE_EXPONENT_LOW) runs.push_back(run_parameters(FATIGUE_CHOICE_EXPONENT_4, q, seconds));
    if (b == FATIGUE_EXPONENT_HIGH) runs.push_back(run_parameters(FATIGUE_CHOICE_EXPONENT_4 + 1, q, seconds));
  }
  if (runs.empty()) runs.push_back(run_parameters(FATIGUE_CHOICE_EXPONENT_4, q, seconds));
  return runs;
}

// The fatigue values each kolmaren run must print: the demand of that
// exponent, none where the environment does not judge it.
std::vector<std::vector<double>> run_fatigue_required(const std::vector<AnalysisParameters>& runs,
                                                      const std::vector<double>& exponents,
                                                      const judge::Demand& demand, std::size_t rows) {
  std::vector<std::vector<double>> required;
  for (const AnalysisParameters& run : runs) {
    const auto at = std::find(exponents.begin(), exponents.end(), run.fatigue_exponent);
    required.push_back(at == exponents.end() ? std::vector<double>(rows, 0.0)
                                             : demand.required_fatigue[static_cast<std::size_t>(at - exponents.begin())]);
  }
  return required;
}

judge::Requirement requirement_of(const Options& options, const TailorEnvironment& e) {
  judge::Requirement requirement;
  requirement.margin_db = options.margin_db;
  requirement.life_factor = options.life_factor;
  requirement.band_low_hz = e.band_lo_hz;
  requirement.band_high_hz = e.band_hi_hz;
  requirement.overtest_db = options.overtest_db;
  requirement.asked_high_hz = e.asked_band_hi_hz;
  requirement.level = options.level;
  requirement.margin_overridden = options.margin_overridden;
  return requirement;
}

// The steepest segment of a profile, dB/octave either way.
double steepest_slope(const std::vector<Breakpoint>& breakpoints) {
  double steepest = 0.0;
  for (std::size_t i = 0; i + 1 < breakpoints.size(); ++i) {
    const double octaves = std::log2(breakpoints[i + 1].freq_hz / breakpoints[i].freq_hz);
    const double db = spectrum::POWER_DB * std::log10(breakpoints[i + 1].level / breakpoints[i].level);
    steepest = std::max(steepest, std::abs(db / octaves));
  }
  return steepest;
}

// The classical equivalence for one field judged exactly: the field's PSD
// scaled by one factor. It takes the searched profile's place where the
// judge finds it covers the field with a lower GRMS and no more breakpoints
// than allowed; the summary names its GRMS either way.
struct Classical {
  std::optional<ClassicalProfile> profile;
  double grms = 0.0;
  bool kept = false;
};

Classical classical_alternative(const TailorEnvironment& e, const judge::Requirement& requirement,
                                const judge::Demand& demand, const Options& options,
                                const std::vector<AnalysisParameters>& runs, double searched_grms) {
  Classical classical;
  if (!e.classical_psd) return classical;
  ClassicalSettings settings;
  settings.field_duration_s = e.classical_duration_s;
  settings.test_duration_s = *options.duration_s;
  settings.exponents = e.exponents;
  settings.requirement = requirement;
  std::vector<double> judged_rows;
  for (std::size_t r = 0; r < e.spectra.fn_hz.size(); ++r) {
    if (demand.judged[r]) judged_rows.push_back(e.spectra.fn_hz[r]);
  }
  classical.profile = classical_profile(*e.classical_psd, settings, judged_rows);
  const std::vector<Breakpoint>& breakpoints = classical.profile->profile.breakpoints;
  classical.grms = analyse(breakpoints, runs.front())->overall.acceleration;
  const bool spans_band = breakpoints.front().freq_hz <= e.band_lo_hz && breakpoints.back().freq_hz >= e.band_hi_hz;
  if (!spans_band || static_cast<int>(breakpoints.size()) > options.max_breakpoints ||
      steepest_slope(breakpoints) > options.max_slope_db_per_octave || !(classical.grms < searched_grms)) {
    return classical;
  }
  const results::ResponseSpectra test = results::exact_spectra(spectrum::LogLogPsd(psd_of(breakpoints)), e.q,
                                                               *options.duration_s, e.exponents, e.spectra.fn_hz,
                                                               "the classical profile");
  const Expected<judge::Comparison> judged = judge::judge(e.spectra, test, requirement);
  // Held to the over-test limit, as the searched profile is.
  const bool within_limit = !judged || !judged->largest_ers_excess ||
                            judged->largest_ers_excess->db <= requirement.overtest_db;
  classical.kept = judged && judged->covered && within_limit;
  return classical;
}

// The test's run as kolmaren-compare reads it: through the one loader, its
// spectra exact from its a.psd (or as its files print them), for the
// environment's exponents.
Expected<results::ResponseSpectra> written_test_spectra(const TailorEnvironment& e, const std::string& directory) {
  const results::LoadedRunDirectory loaded = results::load_run_directory(directory, e.test_load);
  if (!loaded.run) return unexpected("the test's run cannot be read back: " + loaded.error);
  if (e.as_printed) {
    results::ResponseSpectra printed = results::printed_spectra(*loaded.run);
    std::erase_if(printed.fatigue, [&](const results::FatigueSpectrum& f) {
      return std::find(e.exponents.begin(), e.exponents.end(), f.exponent) == e.exponents.end();
    });
    return printed;
  }
  results::ExactRunSpectra exact = results::exact_run_spectra(*loaded.run, e.exponents);
  if (!exact.spectra) return unexpected("the test's run cannot be judged: " + exact.error);
  return std::move(*exact.spectra);
}

// The smallest margins the judge found, each with what is required of it,
// and the largest extreme-response excess.
std::string margin_lines(const judge::Comparison& c, const judge::Requirement& requirement, const std::string& over_what) {
  std::string s;
  for (std::size_t i = 0; i < c.fatigue_columns.size(); ++i) {
    const judge::Smallest* f = c.smallest_of("fatigue b=" + c.fatigue_columns[i].exponent_text);
    s += results::formatted(" Smallest fatigue margin, exponent %g: %+.2f dB at %.2f Hz (required %+.2f dB)\n",
                            c.fatigue_columns[i].exponent, f->db.value_or(NAN), f->fn_hz, f->required_db);
  }
  const judge::Smallest* vrs = c.smallest_of("VRS");
  const judge::Smallest* ers = c.smallest_of("ERS");
  s += results::formatted(" Smallest response margin %+.2f dB at %.2f Hz", vrs->db.value_or(NAN), vrs->fn_hz);
  if (ers->db) s += results::formatted(", extreme response %+.2f dB at %.2f Hz", *ers->db, ers->fn_hz);
  s += results::formatted(" (required %+.2f dB)\n", requirement.margin_db);
  if (c.largest_ers_excess) {
    s += results::formatted(" Largest extreme-response excess over %s %+.2f dB at %.2f Hz", over_what.c_str(),
                            c.largest_ers_excess->db, c.largest_ers_excess->fn_hz);
    s += c.largest_ers_excess->db > requirement.overtest_db
             ? results::formatted(": over-test risk, above %g dB\n", requirement.overtest_db)
             : results::formatted(" (over-test limit %g dB)\n", requirement.overtest_db);
  }
  return s;
}

// An inch is 25.4 mm by definition; kolmaren's G is 386 in/s^2, so the
// force per kilogram follows the same G as its velocity and displacement.
constexpr double MM_PER_INCH = 25.4;
constexpr double THREE_SIGMA = 3.0;  // the peak a shaker's ratings are read against

// What a shaker must deliver for the test, per kilogram moved where it
// scales with the mass: the three-sigma velocity, the displacement peak to
// peak (twice three sigma) and the RMS force, as kolmaren's overall values
// of the profile give them.
std::string shaker_lines(const OverallValues& overall) {
  const double velocity_m_s = THREE_SIGMA * overall.velocity * MM_PER_INCH / 1000.0;
  const double stroke_mm = 2.0 * THREE_SIGMA * overall.displacement * MM_PER_INCH;
  const double newton_per_kg = overall.acceleration * G_IN_PER_S2 * MM_PER_INCH / 1000.0;
  return results::formatted(" For the shaker: velocity %.3f m/s (three sigma), displacement %.2f mm peak to peak "
                            "(six sigma), force %.2f N RMS per kilogram moved\n",
                            velocity_m_s, stroke_mm, newton_per_kg);
}

}  // namespace

std::string level_lines(const Options& options) {
  if (options.level == nullptr) return {};
  std::string s = " Test level: " + judge::level_text(*options.level) + "\n";
  if (options.margin_overridden) s += results::formatted("  --margin %g dB takes the level's margin's place\n", options.margin_db);
  if (options.duration_overridden) {
    s += results::formatted("  --duration %g s takes the level's duration's place\n", *options.duration_s);
  }
  if (options.life_factor != 1.0) s += results::formatted("  --life-factor %g asks more lives besides\n", options.life_factor);
  return s + "\n";
}

namespace {

// What the slope limit costs: the GRMS of the profile searched with any
// slope beside the one kept, where that one is steeper than the limit.
std::string slope_cost_line(TailorProblem problem, const TestProfile& kept, const AnalysisParameters& run) {
  const double limit = problem.max_slope_db_per_octave;
  problem.max_slope_db_per_octave = 0.0;
  const TestProfile free = tailor_test_profile(problem);
  if (!free.met || !(steepest_slope(free.breakpoints) > limit)) {
    return results::formatted(" The slope limit of %g dB/octave costs nothing here\n", limit);
  }
  const double kept_grms = analyse(kept.breakpoints, run)->overall.acceleration;
  const double free_grms = analyse(free.breakpoints, run)->overall.acceleration;
  return results::formatted(" The slope limit of %g dB/octave costs %.3f GRMS (%.3f GRMS with slopes up to %.1f "
                            "dB/octave)\n",
                            limit, kept_grms - free_grms, free_grms, steepest_slope(free.breakpoints));
}

TailorOutcome cannot(std::string reason, std::string notes) {
  TailorOutcome outcome;
  outcome.error = std::move(reason);
  outcome.notes = std::move(notes);
  return outcome;
}

// The profile search for a test of `seconds`: what the requirement
// demands of it at every row, its kolmaren runs and the search's problem
// (without the over-test ceiling, which capped() adds).
struct Tailoring {
  judge::Demand demand;
  // With --keep-tones the profile is the background's: the tones kept and
  // what they leave to it at each row.
  std::vector<spectrum::Tone> tones;
  judge::Demand asked;
  std::vector<AnalysisParameters> runs;
  TailorProblem problem;

  TailorProblem capped() const {
    TailorProblem with_ceiling = problem;
    with_ceiling.allowed_r2 = asked.allowed_r2;
    return with_ceiling;
  }
};

Tailoring tailoring_at(const TailorEnvironment& e, const Options& options, const judge::Requirement& requirement,
                       double seconds) {
  Tailoring t;
  t.demand = judge::test_demand(e.spectra, seconds, requirement);
  if (options.keep_tones) t.tones = judge::test_tones(e.tones, requirement);
  t.asked = options.keep_tones ? judge::background_demand(e.spectra, t.demand, t.tones, seconds, requirement) : t.demand;
  const std::vector<double>& fn = e.spectra.fn_hz;
  t.runs = test_runs(e.exponents, e.q, seconds);
  TailorProblem& problem = t.problem;
  problem.fn = fn;
  problem.required_r2 = t.asked.required_r2;
  problem.judged = t.asked.judged;
  problem.band_lo_hz = e.band_lo_hz;
  problem.band_hi_hz = e.band_hi_hz;
  problem.damping_ratio = t.runs.front().damping_ratio;
  problem.q = t.runs.front().q;
  problem.max_breakpoints = options.max_breakpoints;
  problem.max_slope_db_per_octave = options.max_slope_db_per_octave;
  problem.runs = t.runs;
  problem.required_fatigue = run_fatigue_required(t.runs, e.exponents, t.asked, fn.size());
  problem.required_response = t.asked.required_response;
  problem.preferred_hz = e.preferred_hz;
  problem.exact = !e.as_printed;
  return t;
}

// The largest excess of the profile's extreme response, computed exactly,
// over the environment's in the rows judged, dB; -inf where none is known.
double largest_excess_db(const TestProfile& written, const Tailoring& t, const TailorEnvironment& e, double seconds) {
  const std::vector<double> response = exact_response(written.breakpoints, t.problem.fn, t.runs.front());
  double largest = -INFINITY;
  for (std::size_t r = 0; r < response.size(); ++r) {
    const std::optional<double> field = e.spectra.extreme_response_grms[r];
    const std::optional<double> test = spectrum::extreme_response(response[r], t.problem.fn[r], seconds);
    if (!t.demand.judged[r] || !field || !test || !(*field > 0.0)) continue;
    largest = std::max(largest, spectrum::AMPLITUDE_DB * std::log10(*test / *field));
  }
  return largest;
}

// A profile of `seconds` that meets the requirement with its extreme
// response within the over-test limit, or none.
std::optional<TestProfile> held_profile(const TailorEnvironment& e, const Options& options,
                                        const judge::Requirement& requirement, double seconds) {
  const Tailoring t = tailoring_at(e, options, requirement, seconds);
  TestProfile held = exact_or_printed_profile(t.capped(), e.as_printed);
  if (!held.met || largest_excess_db(held, t, e, seconds) > options.overtest_db) return std::nullopt;
  return held;
}

// Whether every row's requirement at `seconds` lies below its over-test
// ceiling (with the search's aim): a profile can only hold both where it does.
bool window_open(const TailorEnvironment& e, const judge::Requirement& requirement, double seconds) {
  const judge::Demand demand = judge::test_demand(e.spectra, seconds, requirement);
  for (std::size_t r = 0; r < demand.judged.size(); ++r) {
    if (demand.judged[r] && demand.required_r2[r] > demand.allowed_r2[r] * CEILING_AIM) return false;
  }
  return true;
}

// The duration search's reach: durations grow by this factor from the one
// asked for, up to this many times it; between the last that fails and the
// first that holds, a few bisections. The window's bound costs no search
// and is bisected finely; each full tailoring costs about a second, so
// that durations tried by it grow by half and are bisected twice, which
// names a duration within 11 % of the shortest.
constexpr double DURATION_GROWTH = 1.25;
constexpr double HELD_GROWTH = 1.5;
constexpr double DURATION_REACH = 1e4;
constexpr int BISECTIONS = 12;
constexpr int HELD_BISECTIONS = 2;

// The shortest duration, in whole seconds above `seconds`, at which the
// fatigue coverage fits within the over-test limit and a profile holds
// both: first where every row's window opens (growth, then bisection),
// then the whole search from there on (growth, then bisection); none within
// reach. The duration named has been tailored and held.
std::optional<double> shortest_held_duration(const TailorEnvironment& e, const Options& options,
                                             const judge::Requirement& requirement, double seconds) {
  double closed = seconds;
  double open = seconds * DURATION_GROWTH;
  while (!window_open(e, requirement, open)) {
    closed = open;
    open *= DURATION_GROWTH;
    if (open > seconds * DURATION_REACH || !std::isfinite(open)) return std::nullopt;
  }
  for (int i = 0; i < BISECTIONS && open - closed > 1.0; ++i) {
    const double middle = std::sqrt(closed * open);
    (window_open(e, requirement, middle) ? open : closed) = middle;
  }
  double failed = seconds;
  double held = std::ceil(open);
  while (!held_profile(e, options, requirement, held)) {
    failed = held;
    held = std::ceil(held * HELD_GROWTH);
    if (held > seconds * DURATION_REACH || !std::isfinite(held)) return std::nullopt;
  }
  for (int i = 0; i < HELD_BISECTIONS && held - failed > 1.0; ++i) {
    const double middle = std::ceil(std::sqrt(failed * held));
    if (middle >= held) break;
    (held_profile(e, options, requirement, middle) ? held : failed) = middle;
  }
  return held;
}

// A test too long for its fatigue values to be written, checked before its
// over-test is: the reason, or "".
std::string overflow_of(const TestProfile& written, const std::vector<AnalysisParameters>& runs) {
  const std::unique_ptr<Analysis> analysis = analyse(written.breakpoints, runs.front());
  TestRunFiles files;
  files.analysis = analysis.get();
  files.runs = runs;
  return overflow_problem(files);
}

// The tailoring refused for the over-test limit: what the duration asked
// cannot hold and the shortest that can (`shortest`, none where the margin
// lies above the limit), the status 1 (no test written).
TailorOutcome over_limit(const TailorEnvironment& e, const Options& options, const judge::Requirement& requirement,
                         std::optional<double> shortest, std::string notes) {
  const double seconds = *options.duration_s;
  TailorOutcome outcome;
  outcome.notes = std::move(notes);
  outcome.status = EXIT_PARTLY;
  outcome.no_test = true;
  std::string& s = outcome.summary;
  s += e.header;
  s += level_lines(options);
  s += results::formatted(" In %s the fatigue coverage needs more level than the over-test limit of %g dB allows\n",
                          cli::human_duration(seconds).c_str(), options.overtest_db);
  if (requirement.margin_db > options.overtest_db) {
    outcome.error = results::formatted("the margin %g dB lies above the over-test limit %g dB: no test holds both",
                                       requirement.margin_db, options.overtest_db);
  } else if (shortest) {
    s += results::formatted(" The shortest duration found that holds both: %g s (%s); tailor with --duration %g\n",
                            *shortest, cli::human_duration(*shortest).c_str(), *shortest);
    outcome.error = results::formatted("no test of %g s covers the requirement within the over-test limit of %g dB; "
                                       "the shortest duration that does is %g s",
                                       seconds, options.overtest_db, *shortest);
  } else {
    outcome.error = results::formatted("no test of %g s, nor of any duration up to %g times it, covers the requirement "
                                       "within the over-test limit of %g dB",
                                       seconds, DURATION_REACH, options.overtest_db);
  }
  s += " No test written.\n";
  return outcome;
}

// The test for the environment: the demand of the requirement at every
// row, the profile searched for it, the test's run written, read back and
// judged as kolmaren-compare judges it. The profile is searched without
// the over-test ceiling first; where its extreme response exceeds the
// limit, again below the ceiling, and the GRMS this costs is said.
TailorOutcome tailor_for(const TailorEnvironment& e, const Options& options, const std::optional<judge::Shaker>& shaker,
                         std::string notes, std::chrono::steady_clock::time_point started) {
  const double seconds = *options.duration_s;
  const judge::Requirement requirement = requirement_of(options, e);
  if (options.keep_tones && e.tones.empty()) {
    return cannot(options.mission_file + ": --keep-tones: the mission has no tones to keep (sine = [...] in a phase)", notes);
  }
  const Tailoring t = tailoring_at(e, options, requirement, seconds);
  const std::vector<spectrum::Tone>& tones = t.tones;
  const judge::Demand& demand = t.demand;
  const std::vector<AnalysisParameters>& runs = t.runs;
  TailorProblem problem = t.problem;
  TestProfile written = exact_or_printed_profile(problem, e.as_printed);
  if (!written.met) return cannot("no test profile: " + written.reason, notes);
  if (const std::string overflow = overflow_of(written, runs); !overflow.empty()) return cannot(overflow, notes);
  std::string overtest_cost =
      results::formatted(" The over-test limit of %g dB costs nothing here\n", options.overtest_db);
  // Under kept tones the profile is a background whose own extreme response
  // says nothing of the test's: the judge names the sine-on-random test's
  // over-test below, as kolmaren-compare does.
  bool beyond_any_duration = false;
  if (options.keep_tones) {
    overtest_cost.clear();
  } else if (largest_excess_db(written, t, e, seconds) > options.overtest_db) {
    const TestProfile free_profile = written;
    const double free_grms = analyse(written.breakpoints, runs.front())->overall.acceleration;
    problem = t.capped();
    written = exact_or_printed_profile(problem, e.as_printed);
    if (!written.met || largest_excess_db(written, t, e, seconds) > options.overtest_db) {
      const bool margin_above = requirement.margin_db > options.overtest_db;
      const std::optional<double> shortest =
          margin_above ? std::nullopt : shortest_held_duration(e, options, requirement, seconds);
      if (margin_above || shortest) return over_limit(e, options, requirement, shortest, std::move(notes));
      // No duration holds it: not the time compressed but the environment's
      // shape (tones, peaks narrower than a profile follows) is the cause.
      // The test is written without the limit, its over-test named and the
      // status 1, rather than no test at all.
      beyond_any_duration = true;
      problem = t.problem;
      written = free_profile;
      overtest_cost = results::formatted(
          " No test of any duration up to %g times this one keeps the extreme response within the over-test limit of "
          "%g dB: the environment's extreme response is narrower than a random profile follows (tones, narrow peaks); "
          "the test is written without the limit and its over-test named\n",
          DURATION_REACH, options.overtest_db);
    } else {
      const double held_grms = analyse(written.breakpoints, runs.front())->overall.acceleration;
      overtest_cost = results::formatted(" The over-test limit of %g dB costs %.3f GRMS (%.3f GRMS without it)\n",
                                         options.overtest_db, held_grms - free_grms, free_grms);
    }
  }
  const std::string slope_cost = slope_cost_line(problem, written, runs.front());
  const Classical classical = classical_alternative(e, requirement, demand, options, runs,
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
  for (std::size_t i = 0; i < written.breakpoints.size(); ++i) {
    files.breakpoint_file += written.freq_text[i] + " " + written.level_text[i] + "\n";
  }
  files.entered = entered.get();
  files.analysis = analysis.get();
  files.runs = runs;
  if (const std::string failure = write_test_run(files); !failure.empty()) return cannot(failure, notes);
  if (options.level != nullptr) {
    // The level the test was made at travels with it.
    const std::string failure = cli::write_file_atomically(std::filesystem::path(options.output) / TEST_LEVEL_FILE,
                                                           level_lines(options));
    if (!failure.empty()) return cannot(failure, notes);
  }

  const std::filesystem::path tones_file = std::filesystem::path(options.output) / TONES_TEST_FILE;
  if (options.keep_tones) {
    if (const std::string failure = cli::write_file_atomically(tones_file, tones_test_text(e, tones, options, tones_file));
        !failure.empty()) {
      return cannot(failure, notes);
    }
  }
  // A sine-on-random test is judged as kolmaren-compare --test judges its file.
  const Expected<results::ResponseSpectra> test =
      options.keep_tones ? tones_test_spectra(e, tones_file) : written_test_spectra(e, options.output);
  if (!test) return cannot(test.reason(), notes);
  const Expected<judge::Comparison> judged = judge::judge(e.spectra, *test, requirement);
  if (!judged) return cannot(judged.reason(), notes);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

  TailorOutcome outcome;
  outcome.notes = std::move(notes);
  std::string& s = outcome.summary;
  s += e.header;
  s += level_lines(options);
  s += results::formatted(" Test profile, %zu breakpoints (%s/%s):\n", written.breakpoints.size(),
                          cli::printable(options.output).c_str(), BREAKPOINT_FILE);
  s += breakpoint_lines(written, *analysis, options.units);
  const double acceleration = spectrum::acceleration_factor(options.units);
  const char* rms = spectrum::rms_acceleration_unit(options.units);
  s += results::formatted(" Overall acceleration %.3f %s\n", analysis->overall.acceleration * acceleration, rms);
  if (options.keep_tones) s += kept_tones_lines(e, tones, options, analysis->overall.acceleration);
  s += shaker_lines(analysis->overall);
  std::string beyond_shaker;
  if (shaker) {
    const std::vector<judge::LimitCheck> checks =
        judge::shaker_checks(*shaker, options.payload_kg, judge::psd_motion(psd_of(written.breakpoints)));
    s += judge::shaker_table(*shaker, options.payload_kg, checks);
    beyond_shaker = judge::limits_exceeded(checks);
  }
  s += slope_cost;
  s += overtest_cost;
  if (classical.profile) {
    s += results::formatted(" The field scaled by the classical factor %.4g (%s governs): %.3f %s, %zu breakpoints%s\n",
                            classical.profile->factor, classical.profile->governs.c_str(), classical.grms * acceleration, rms,
                            classical.profile->profile.breakpoints.size(), classical.kept ? "; kept, as the lower" : "");
  }
  s += "\n";
  s += margin_lines(*judged, requirement, e.over_what);
  if (e.drivers) s += e.drivers(demand) + "\n";
  s += results::formatted(" Tailored in %.2f s with %d analyses; the test's kolmaren run is in %s/\n", took.count(),
                          written.analyses, cli::printable(options.output).c_str());
  if (options.keep_tones) {
    s += " The sine-on-random test, its tones over this background, is " + cli::printable(tones_file.string()) +
         " (kolmaren-compare --test takes it)\n";
  }
  // The judge's verdict is the tailoring's: what it does not call covered
  // is no test.
  if (!judged->covered) {
    outcome.error = e.drivers ? "the written test falls short of the mission" : "the written test falls short of the requirement";
    return outcome;
  }
  if (!beyond_shaker.empty()) {
    s += " Beyond the shaker: " + beyond_shaker + "\n";
    outcome.error = "the test asks more than the shaker " + shaker->name + " delivers: " + beyond_shaker;
    outcome.partly = "beyond the shaker's ratings";
    outcome.status = EXIT_PARTLY;
    return outcome;
  }
  if (beyond_any_duration) {
    const double excess = judged->largest_ers_excess ? judged->largest_ers_excess->db : 0.0;
    outcome.error = results::formatted("the test's extreme response exceeds the field's by %.2f dB, beyond the over-test "
                                       "limit of %g dB, and no duration holds the limit",
                                       excess, options.overtest_db);
    outcome.partly = "over-test beyond the limit";
    outcome.status = EXIT_PARTLY;
    return outcome;
  }
  // A band cut short by the spectra is a verdict on part of it: said in
  // the summary and by the status, never a plain pass.
  const std::string band = judge::band_judged_text(*judged);
  if (!band.empty()) {
    s += " Covered in what was judged, " + band + "\n";
    outcome.error = "the test covers the requirement in what was judged only, " + band;
    outcome.partly = band;
  } else if (e.exponent_gaps) {
    outcome.partly = "an exponent asked for was not judged";
  }
  outcome.status = outcome.partly.empty() ? EXIT_MET : EXIT_PARTLY;
  return outcome;
}

}  // namespace

TailorOutcome run_tailor(const Options& options) {
  const auto started = std::chrono::steady_clock::now();
  std::string notes;
  const Expected<TailorEnvironment> environment =
      options.mission_file.empty() ? field_environment(options, notes) : mission_environment(options, notes);
  if (!environment) return cannot(environment.reason(), notes);
  std::optional<judge::Shaker> shaker;
  if (!options.shaker_file.empty()) {
    Expected<judge::Shaker> read = judge::read_shaker(options.shaker_file);
    if (!read) return cannot(read.reason(), notes);
    shaker = *read;
  }
  return tailor_for(*environment, options, shaker, std::move(notes), started);
}

}  // namespace kolmaren::tailor
