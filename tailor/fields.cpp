// The field runs as one environment: kolmaren run directories (or record
// folders) read through the results library's one loader, their response
// spectra computed exactly from each field's a.psd, Q and duration or, with
// --as-printed, as the files print them, checked that they can be tailored
// together, and made one by their envelope.
#include <algorithm>
#include <cmath>

#include "cli/formatted.h"
#include "cli/human.h"
#include "cli/messages.h"
#include "judge/environment.h"
#include "results/row_formats.h"
#include "results/text.h"
#include "spectrum/analysis.h"
#include "spectrum/sweep.h"
#include "spectrum/units.h"
#include "tailor/environment.h"
#include "tailor/test_parameters.h"

namespace kolmaren::tailor {

namespace {

using cli::formatted;

// kolmaren's grid is cut below 1 Hz: velocity and displacement lose meaning
// and a log axis its floor.
constexpr double LOWEST_BAND_HZ = 1.0;

// kolmaren writes fatigue files for these exponents only, and the test's
// run directory is kolmaren's.
bool kolmaren_offers(double exponent) { return results::fatigue_constant(exponent).has_value(); }

Expected<std::vector<results::RunDirectory>> load_fields(const std::vector<std::string>& directories,
                                                         const results::LoadOptions& options, std::string& notes) {
  std::vector<results::RunDirectory> runs;
  for (const std::string& directory : directories) {
    results::LoadedRunDirectory run = results::load_run_directory(directory, options);
    for (const std::string& note : run.notes) notes += cli::printable(note) + "\n";
    if (!run.run) return unexpected(run.error);
    runs.push_back(std::move(*run.run));
  }
  return runs;
}

// One field's spectra for the exponents judged.
Expected<results::ResponseSpectra> field_spectra(const results::RunDirectory& run, const std::vector<double>& exponents,
                                                 bool as_printed) {
  for (const double b : exponents) {
    if (!kolmaren_offers(b)) {
      return unexpected("fatigue exponent " + results::exponent_text(b) +
                        ": kolmaren writes fatigue files for 4 and 6.4 only, and the test is a kolmaren run");
    }
  }
  Expected<results::ResponseSpectra> spectra = judge::run_spectra(run, exponents, as_printed);
  if (!spectra) return spectra;
  if (!run.duration_s) return unexpected(run.directory + ": duration " + run.duration_source);
  for (const double b : exponents) {
    if (!spectra->fatigue_for(b)) return unexpected(run.directory + ": no fatigue spectrum b=" + results::exponent_text(b));
  }
  return spectra;
}

// Why the fields cannot be tailored together (other natural frequencies in
// the rows they both hold, another Q), or "" when they can.
std::string fields_mismatch(const std::vector<results::RunDirectory>& fields) {
  const results::RunDirectory& first = fields.front();
  for (const results::RunDirectory& other : fields) {
    // A record's spectra stop where its Welch PSD does: the rows both
    // hold must agree, and the band ends where the shorter one does.
    const std::size_t common = std::min(other.fn_text.size(), first.fn_text.size());
    if (!std::equal(other.fn_text.begin(), other.fn_text.begin() + static_cast<long>(common), first.fn_text.begin()))
      return other.directory + " has other natural frequencies than " + first.directory;
    if (!results::same_q(first.q, other.q) || first.q.damping_text != other.q.damping_text)
      return other.directory + " has Q " + results::q_description(other.q) + " (damping " + other.q.damping_text +
             ") but " + first.directory + " has Q " + results::q_description(first.q) + " (damping " +
             first.q.damping_text + ")";
  }
  return "";
}

// Q of the test: the one given, or the fields' own as their files show it;
// either way it must print as the fields' Q does, in the fatigue file name
// and on the damping line, or kolmaren-compare would not take the test.
Expected<double> test_q(const results::RunQ& fields_q, std::optional<double> given) {
  double q = 0.0;
  if (given) {
    q = *given;
  } else if (fields_q.bounded && fields_q.damping && *fields_q.damping > 0.0) {
    q = std::clamp(1.0 / (2.0 * *fields_q.damping), fields_q.low, fields_q.high);
  } else {
    return unexpected("the fields' Q cannot be told from their files (" + results::q_description(fields_q) +
                      "); give it with --q");
  }
  const AnalysisParameters params = run_parameters(FATIGUE_CHOICE_EXPONENT_4, q, 1.0);
  const std::string damping = formatted("%5.3lf", params.damping_ratio);  // as the damping line prints it
  const long whole = results::whole_part_int32(params.q);
  const std::string trimmed = damping.substr(damping.find_first_not_of(' '));
  if (trimmed != fields_q.damping_text || (fields_q.whole && whole != *fields_q.whole)) {
    return unexpected(formatted("Q %g would be written as Q%ld with damping %s, the fields' as Q%ld with damping %s", q,
                                whole, trimmed.c_str(), fields_q.whole.value_or(0), fields_q.damping_text.c_str()));
  }
  return q;
}

std::string field_table(const std::vector<results::RunDirectory>& runs,
                        const std::vector<results::ResponseSpectra>& spectra, bool as_printed,
                        spectrum::UnitSystem units) {
  std::string text = " Field runs:\n";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const results::RunDirectory& run = runs[i];
    text += formatted("   %s: %s (%s), %.3f %s, fatigue", cli::printable(run.directory).c_str(),
                      cli::human_duration(*run.duration_s).c_str(), cli::printable(run.duration_source).c_str(),
                      run.overall_grms * spectrum::acceleration_factor(units), spectrum::rms_acceleration_unit(units));
    for (const results::FatigueSpectrum& f : spectra[i].fatigue) {
      // A record's values were counted in the record itself, whatever the
      // choice between a run's printed and exact spectra.
      const std::string source = run.measured ? "measured" : as_printed ? run.fatigue_for(f.exponent)->file_name : "exact";
      text += formatted(" b=%g (%s)", f.exponent, source.c_str());
    }
    text += "\n";
  }
  return text;
}

std::string exponents_text(const std::vector<double>& exponents) {
  std::string text;
  for (const double b : exponents) text += (text.empty() ? "" : " and ") + formatted("%g", b);
  return text;
}

}  // namespace

void pad_rows(results::ResponseSpectra& spectra, std::size_t rows) {
  spectra.response_grms.resize(rows, 0.0);
  spectra.relative_displacement_in.resize(rows, 0.0);
  spectra.extreme_response_grms.resize(rows);
  for (results::FatigueSpectrum& f : spectra.fatigue) f.values.resize(rows, 0.0);
}

Expected<TailorEnvironment> field_environment(const Options& options, std::string& notes) {
  results::LoadOptions load;
  load.q = options.q;
  load.duration_s = options.field_duration_s;
  load.duration_option = "--field-duration";
  load.q_required = !options.as_printed;
  Expected<std::vector<results::RunDirectory>> runs = load_fields(options.fields, load, notes);
  if (!runs) return unexpected(runs.reason());
  std::vector<const results::RunDirectory*> judged_together;
  for (const results::RunDirectory& run : *runs) judged_together.push_back(&run);
  const judge::JudgedExponents judged = judge::judged_exponents(judged_together, {options.as_printed, options.exponents});
  const std::vector<double>& exponents = judged.exponents;
  const std::vector<std::string>& gaps = judged.gaps;
  for (const std::string& gap : gaps) notes += cli::printable(gap) + "\n";
  if (exponents.empty()) {
    return unexpected("no fatigue exponent to tailor for: the fields have no fatigue file in common; give --exponents");
  }
  std::vector<results::ResponseSpectra> fields;
  for (const results::RunDirectory& run : *runs) {
    Expected<results::ResponseSpectra> spectra = field_spectra(run, exponents, options.as_printed);
    if (!spectra) return unexpected(spectra.reason());
    fields.push_back(std::move(*spectra));
  }
  if (const std::string mismatch = fields_mismatch(*runs); !mismatch.empty()) return unexpected(mismatch);
  const Expected<double> q = test_q(runs->front().q, options.q);
  if (!q) return unexpected(q.reason());

  TailorEnvironment e;
  e.q = *q;
  e.exponents = exponents;
  e.as_printed = options.as_printed;
  e.exponent_gaps = !gaps.empty();
  e.over_what = "the fields";
  for (const results::RunDirectory& run : *runs) {
    for (const spectrum::PsdBreakpoint& point : run.psd) e.preferred_hz.push_back(point.freq_hz);
  }
  if (options.band_lo_hz) {
    e.band_lo_hz = *options.band_lo_hz;
    e.band_hi_hz = *options.band_hi_hz;
  } else {
    e.band_lo_hz = *std::min_element(e.preferred_hz.begin(), e.preferred_hz.end());
    e.band_hi_hz = *std::max_element(e.preferred_hz.begin(), e.preferred_hz.end());
  }
  if (!(e.band_lo_hz >= LOWEST_BAND_HZ)) return unexpected(formatted("the band starts at %g Hz, below 1 Hz", e.band_lo_hz));

  // The sweep's natural frequencies, which the fields must show as printed.
  // A record's spectra stop where its Welch PSD does: its rows
  // are the sweep's first ones, and the band ends where they do.
  const std::vector<double> fn = spectrum::natural_frequencies();
  const results::RunDirectory& shortest = *std::min_element(
      runs->begin(), runs->end(),
      [](const results::RunDirectory& a, const results::RunDirectory& b) { return a.fn_text.size() < b.fn_text.size(); });
  const std::size_t held = shortest.fn_text.size();
  bool same_rows = held > 0 && held <= fn.size();
  for (std::size_t r = 0; same_rows && r < held; ++r) same_rows = formatted(results::FREQUENCY_COLUMN, fn[r]) == shortest.fn_text[r];
  if (!same_rows) return unexpected(shortest.directory + ": vrs.txt does not list kolmaren's natural frequencies");
  if (held < fn.size()) {
    // Up to the whole hertz above the last row, so that the profile's last
    // breakpoint reads as one; the rows beyond are not judged.
    const double band_end = std::ceil(fn[held - 1]);
    if (e.band_hi_hz > band_end) {
      notes += formatted("natural frequencies above %g Hz are not in the spectra of %s (a record's "
                         "rows end where its PSD's usable band does): the band ends at %g Hz, not %g Hz\n",
                         fn[held - 1], cli::printable(shortest.directory).c_str(), band_end, e.band_hi_hz);
      e.asked_band_hi_hz = e.band_hi_hz;
      e.band_hi_hz = band_end;
    }
    if (!(e.band_hi_hz > e.band_lo_hz)) return unexpected("the fields' spectra hold no natural frequency in the band");
  }
  for (results::ResponseSpectra& field : fields) {
    field.fn_hz = fn;
    pad_rows(field, fn.size());
  }
  e.spectra = judge::envelope(fields, "the fields");
  if (fields.size() == 1 && !options.as_printed && runs->front().psd.size() >= 2) {
    e.classical_psd = runs->front().psd;
    e.classical_duration_s = *runs->front().duration_s;
  }
  e.test_load.q = e.q;
  e.test_load.q_required = !options.as_printed;

  int rows = 0;
  double first = NAN, last = NAN;
  for (const double f : fn) {
    if (f < e.band_lo_hz || f > e.band_hi_hz) continue;
    if (rows++ == 0) first = f;
    last = f;
  }
  std::string& s = e.header;
  s += formatted("kolmaren-tailor: a %s test covering %zu field run%s by fatigue damage equivalence\n\n",
                 cli::human_duration(*options.duration_s).c_str(), runs->size(), runs->size() == 1 ? "" : "s");
  s += field_table(*runs, fields, options.as_printed, options.units);
  s += formatted(" Q %g (damping %s), fatigue exponent %s\n", e.q, runs->front().q.damping_text.c_str(),
                 exponents_text(exponents).c_str());
  s += formatted(" Required: the fields' largest fatigue value, margin %g dB (PSD), life factor %g,\n", options.margin_db,
                 options.life_factor);
  s += formatted(" at the %d natural frequencies from %.2f to %.2f Hz within the band %g to %g Hz\n\n", rows, first, last,
                 e.band_lo_hz, e.band_hi_hz);
  return e;
}

}  // namespace kolmaren::tailor
