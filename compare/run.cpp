#include "compare/run.h"

#include <algorithm>

#include "results/text.h"

namespace kolmaren::compare {
namespace {

std::vector<double> exponents_of(const results::RunDirectory& run) {
  std::vector<double> exponents;
  for (const results::RunFatigue& file : run.fatigue) exponents.push_back(file.name.exponent_value);
  return exponents;
}

// Each once, ascending.
std::vector<double> ascending(std::vector<double> exponents) {
  std::sort(exponents.begin(), exponents.end());
  exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());
  return exponents;
}

// The printed spectra, holding only the exponents asked for that both runs
// have; an exponent asked for that a run lacks is a gap.
void keep_exponents(results::ResponseSpectra& spectra, const std::vector<double>& kept) {
  std::erase_if(spectra.fatigue, [&](const results::FatigueSpectrum& f) {
    return std::find(kept.begin(), kept.end(), f.exponent) == kept.end();
  });
}

JudgedSpectra as_printed(RunFiles& field, RunFiles& test, const SpectraChoice& choice) {
  JudgedSpectra judged;
  const std::vector<double> in_field = exponents_of(field.files);
  const std::vector<double> in_test = exponents_of(test.files);
  std::vector<double> wanted = choice.exponents ? *choice.exponents : in_field;
  if (!choice.exponents) wanted.insert(wanted.end(), in_test.begin(), in_test.end());
  std::vector<double> kept;
  for (const double b : ascending(wanted)) {
    const bool f = std::find(in_field.begin(), in_field.end(), b) != in_field.end();
    const bool t = std::find(in_test.begin(), in_test.end(), b) != in_test.end();
    if (f && t) {
      kept.push_back(b);
      continue;
    }
    const std::string lacking = !f && !t ? "neither run has" : (f ? test.directory : field.directory) + " has no";
    judged.gaps.push_back("fatigue b=" + results::exponent_text(b) + " not judged: " + lacking +
                          " fatigue file for it (the exact spectra, without --as-printed, compute it)");
  }
  field.spectra = results::printed_spectra(field.files);
  test.spectra = results::printed_spectra(test.files);
  keep_exponents(field.spectra, kept);
  keep_exponents(test.spectra, kept);
  return judged;
}

}  // namespace

LoadedRun load_run(const std::string& directory, const results::LoadOptions& options) {
  results::LoadedRunDirectory loaded = results::load_run_directory(directory, options);
  if (!loaded.run) return {std::nullopt, loaded.error};
  RunFiles run;
  run.directory = directory;
  run.report = loaded.run->report;
  run.q = loaded.run->q;
  run.duration = loaded.run->duration_s;
  run.duration_source = loaded.run->duration_source;
  run.notes = loaded.run->notes;
  run.files = std::move(*loaded.run);
  return {std::move(run), {}};
}

JudgedSpectra judged_spectra(RunFiles& field, RunFiles& test, const SpectraChoice& choice) {
  if (choice.as_printed) return as_printed(field, test, choice);
  std::vector<double> exponents;
  if (choice.exponents) {
    exponents = *choice.exponents;
  } else {
    exponents = exponents_of(field.files);
    const std::vector<double> more = exponents_of(test.files);
    exponents.insert(exponents.end(), more.begin(), more.end());
  }
  exponents = ascending(exponents);
  for (RunFiles* run : {&field, &test}) {
    results::ExactRunSpectra exact = results::exact_run_spectra(run->files, exponents);
    if (!exact.spectra) return {exact.error, {}};
    run->spectra = std::move(*exact.spectra);
  }
  return {};
}

}  // namespace kolmaren::compare
