/*
 * Builds the response spectra the judge works on. envelope merges several measurements of one
 * environment through mission::combine_measurements and keeps the longest duration.
 * judged_exponents settles which fatigue exponents runs judged together are compared on, and for
 * printed spectra names each exponent some run lacks a file for. run_spectra then makes one run's
 * spectra for those exponents, either read from its printed files or computed exactly, and refuses
 * them if any value overflows.
 */
#include "judge/environment.h"

#include <algorithm>

#include "mission/mission_spectra.h"
#include "mission/statistic.h"

namespace kolmaren::judge {

results::ResponseSpectra envelope(const std::vector<results::ResponseSpectra>& measurements, std::string origin) {
  const mission::Statistic largest;  // "max"
  // The loop below raises the duration to the longest of the measurements' (60 s and 90 s give 90
  // s), whatever the combination left there.
  results::ResponseSpectra combined = mission::combine_measurements(measurements, largest, 0.0);
  for (const results::ResponseSpectra& measured : measurements) {
    combined.duration_s = std::max(combined.duration_s, measured.duration_s);
  }
  combined.origin = std::move(origin);
  return combined;
}

namespace {

// Sorts, then removes exact duplicates, so an exponent listed twice or found in several runs is
// judged once: {5, 3, 5} gives {3, 5}.
std::vector<double> ascending(std::vector<double> exponents) {
  std::sort(exponents.begin(), exponents.end());
  exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());
  return exponents;
}

// "neither run has", "b has no", "a, b have no"
std::string lacking_text(const std::vector<std::string>& lacking, std::size_t runs) {
  // Two runs both lacking the file read as one phrase. Otherwise the directories are joined by
  // commas: lacking {a, b} of three runs gives "a, b have no".
  if (runs == 2 && lacking.size() == 2) return "neither run has";
  std::string names;
  for (const std::string& name : lacking) names += (names.empty() ? "" : ", ") + name;
  return names + (lacking.size() == 1 ? " has no" : " have no");
}

}  // namespace

JudgedExponents judged_exponents(const std::vector<const results::RunDirectory*>& runs, const SpectraChoice& choice) {
  std::vector<double> wanted;
  if (choice.exponents) {
    wanted = *choice.exponents;
  } else {
    for (const results::RunDirectory* run : runs) {
      for (const results::RunFatigue& file : run->fatigue) wanted.push_back(file.name.exponent_value);
    }
  }
  JudgedExponents judged;
  // Exact spectra compute any exponent from the PSD, so every wanted exponent is judged without
  // checking for files.
  if (!choice.as_printed) {
    judged.exponents = ascending(wanted);
    return judged;
  }
  for (const double b : ascending(wanted)) {
    std::vector<std::string> lacking;
    for (const results::RunDirectory* run : runs) {
      // A run lacks b when fatigue_for finds no file for it, and b is judged only if no run lacks
      // it.
      if (run->fatigue_for(b) == nullptr) lacking.push_back(run->directory);
    }
    if (lacking.empty()) {
      judged.exponents.push_back(b);
      continue;
    }
    judged.gaps.push_back("fatigue b=" + results::exponent_text(b) + " not judged: " + lacking_text(lacking, runs.size()) +
                          " fatigue file for it (the exact spectra, without --as-printed, compute it)");
  }
  return judged;
}

Expected<results::ResponseSpectra> run_spectra(const results::RunDirectory& run, const std::vector<double>& exponents,
                                               bool as_printed) {
  results::ResponseSpectra spectra;
  if (as_printed) {
    spectra = results::printed_spectra(run);
    // Printed spectra carry every exponent the run has a file for; those not in the list are
    // dropped, matched by exact equality of the double.
    std::erase_if(spectra.fatigue, [&](const results::FatigueSpectrum& f) {
      return std::find(exponents.begin(), exponents.end(), f.exponent) == exponents.end();
    });
  } else {
    results::ExactRunSpectra exact = results::exact_run_spectra(run, exponents);
    if (!exact.spectra) return unexpected(exact.error);
    spectra = std::move(*exact.spectra);
  }
  // Both paths end here, so a spectrum holding a value too large for a double is refused whether
  // printed or computed; the non-empty string is the reason returned.
  if (std::string overflow = results::beyond_the_largest_number(spectra); !overflow.empty()) {
    return unexpected(std::move(overflow));
  }
  return spectra;
}

}  // namespace kolmaren::judge
