#include "tailor/fields.h"

#include <algorithm>

#include "results/text.h"
#include "spectrum/analysis.h"

namespace kolmaren::tailor {

namespace {

// kolmaren writes fatigue files for these exponents only, and the test's
// run directory is kolmaren's.
bool kolmaren_offers(double exponent) { return results::fatigue_constant(exponent).has_value(); }

std::vector<double> ascending(std::vector<double> exponents) {
  std::sort(exponents.begin(), exponents.end());
  exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());
  return exponents;
}

}  // namespace

LoadedFiles load_field_files(const std::vector<std::string>& directories, const results::LoadOptions& options) {
  LoadedFiles loaded;
  for (const std::string& directory : directories) {
    results::LoadedRunDirectory run = results::load_run_directory(directory, options);
    loaded.notes.insert(loaded.notes.end(), run.notes.begin(), run.notes.end());
    if (!run.run) {
      loaded.error = run.error;
      return loaded;
    }
    loaded.runs.push_back(std::move(*run.run));
  }
  return loaded;
}

std::vector<double> judged_exponents(const std::vector<results::RunDirectory>& runs, const FieldSpectra& choice,
                                     std::vector<std::string>& gaps) {
  std::vector<double> wanted;
  if (choice.exponents) {
    wanted = *choice.exponents;
  } else {
    for (const results::RunDirectory& run : runs) {
      for (const results::RunFatigue& file : run.fatigue) wanted.push_back(file.name.exponent_value);
    }
  }
  wanted = ascending(wanted);
  if (!choice.as_printed) return wanted;
  std::vector<double> judged;
  for (const double b : wanted) {
    std::string lacking;
    for (const results::RunDirectory& run : runs) {
      if (!run.fatigue_for(b)) lacking += (lacking.empty() ? "" : ", ") + run.directory;
    }
    if (lacking.empty()) {
      judged.push_back(b);
    } else {
      gaps.push_back("fatigue b=" + results::exponent_text(b) + " not judged: no fatigue file for it in " + lacking +
                     " (the exact spectra, without --as-printed, compute it)");
    }
  }
  return judged;
}

LoadedField field_spectra(const results::RunDirectory& run, const std::vector<double>& exponents,
                          const FieldSpectra& choice) {
  for (const double b : exponents) {
    if (!kolmaren_offers(b)) {
      return {std::nullopt, "fatigue exponent " + results::exponent_text(b) +
                                ": kolmaren writes fatigue files for 4 and 6.4 only, and the test is a kolmaren run"};
    }
  }
  results::ResponseSpectra spectra;
  if (choice.as_printed) {
    spectra = results::printed_spectra(run);
  } else {
    results::ExactRunSpectra exact = results::exact_run_spectra(run, exponents);
    if (!exact.spectra) return {std::nullopt, exact.error};
    spectra = std::move(*exact.spectra);
  }
  if (!run.duration_s) return {std::nullopt, run.directory + ": duration " + run.duration_source};
  FieldRun field;
  field.directory = run.directory;
  field.fn = run.fn_hz;
  field.fn_text = run.fn_text;
  field.response = spectra.response_grms;
  if (run.measured) field.measured_peak = spectra.extreme_response_grms;
  field.q = run.q;
  field.duration_s = *run.duration_s;
  field.duration_source = run.duration_source;
  for (const spectrum::PsdBreakpoint& breakpoint : run.psd) field.breakpoint_hz.push_back(breakpoint.freq_hz);
  field.overall_grms = run.overall_grms;
  field.notes = run.notes;
  for (const double b : exponents) {
    const results::FatigueSpectrum* values = spectra.fatigue_for(b);
    if (!values) return {std::nullopt, run.directory + ": no fatigue spectrum b=" + results::exponent_text(b)};
    FieldFatigue fatigue;
    fatigue.exponent = b;
    fatigue.fatigue_choice = b == FATIGUE_EXPONENT_LOW ? FATIGUE_CHOICE_EXPONENT_4 : FATIGUE_CHOICE_EXPONENT_4 + 1;
    // A record's values were counted in the record itself, whatever the
    // choice between a run's printed and exact spectra.
    fatigue.source = run.measured ? "measured" : choice.as_printed ? run.fatigue_for(b)->file_name : "exact";
    fatigue.values = values->values;
    field.fatigue.push_back(std::move(fatigue));
  }
  return {std::move(field), {}};
}

std::string fields_mismatch(const std::vector<FieldRun>& fields) {
  const FieldRun& first = fields.front();
  for (const FieldRun& other : fields) {
    // A record's spectra stop at a tenth of its sample rate: the rows both
    // hold must agree, and the band ends where the shorter one does.
    const std::size_t common = std::min(other.fn_text.size(), first.fn_text.size());
    if (!std::equal(other.fn_text.begin(), other.fn_text.begin() + static_cast<long>(common), first.fn_text.begin()))
      return other.directory + " has other natural frequencies than " + first.directory;
    if (!results::same_q(first.q, other.q) || first.q.damping_text != other.q.damping_text)
      return other.directory + " has Q " + results::q_description(other.q) + " (damping " +
             other.q.damping_text + ") but " + first.directory + " has Q " +
             results::q_description(first.q) + " (damping " + first.q.damping_text + ")";
  }
  return "";
}

}  // namespace kolmaren::tailor
