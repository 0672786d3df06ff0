// What kolmaren-tailor tailors for, whatever it was given: the spectra of
// one environment at kolmaren's natural frequencies (several field runs as
// their envelope, a mission as its phases summed and enveloped), the band,
// Q and exponents, and what the summary says of where it came from.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "judge/requirement.h"
#include "results/response_spectra.h"
#include "results/run_directory.h"
#include "spectrum/exact_response.h"
#include "spectrum/tonal_response.h"
#include "tailor/options.h"

namespace kolmaren::tailor {

struct TailorEnvironment {
  // At every natural frequency of kolmaren's sweep; rows a record does not
  // reach are 0 and lie outside the band.
  results::ResponseSpectra spectra;
  double q = 0.0;
  std::vector<double> exponents;  // ascending, each once, as spectra.fatigue
  double band_lo_hz = 0.0;
  double band_hi_hz = 0.0;
  // The band's end asked for, where the spectra stop short of it (a record
  // ends where its Welch PSD does) and band_hi_hz was cut to them.
  std::optional<double> asked_band_hi_hz;
  std::vector<double> preferred_hz;  // the environment's own breakpoint frequencies
  // A mission's tones enveloped over its phases (mission::enveloped_tones),
  // which --keep-tones keeps as tones; none for field runs.
  std::vector<spectrum::Tone> tones;
  std::string header;     // the summary's lines before the profile
  std::string over_what;  // "the fields", "the mission's envelope"
  // The lines that name what drives the test, where the environment can
  // tell (a mission: which phase); empty otherwise.
  std::function<std::string(const judge::Demand&)> drivers;
  // One field judged exactly: its PSD and duration, for the classical
  // equivalence (the PSD scaled by one factor) as an alternative.
  std::optional<std::vector<spectrum::PsdBreakpoint>> classical_psd;
  double classical_duration_s = 0.0;
  results::LoadOptions test_load;  // how kolmaren-compare loads the test's run against it
  bool as_printed = false;         // judged as the files print their values
  bool exponent_gaps = false;      // an exponent asked for was not judged
};

// The field runs of the command line as one environment; notes for
// standard error are added to `notes`.
Expected<TailorEnvironment> field_environment(const Options& options, std::string& notes);

// The mission of --mission as one environment.
Expected<TailorEnvironment> mission_environment(const Options& options, std::string& notes);

// The rows of the spectra made `rows` long: values of 0 (and no extreme
// response) where a record's spectra stop.
void pad_rows(results::ResponseSpectra& spectra, std::size_t rows);

}  // namespace kolmaren::tailor
