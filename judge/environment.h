// Environments as the judge takes them: the response spectra of one
// environment (results::ResponseSpectra, which kolmaren runs, records and
// computed PSDs all give), and several measurements of one environment
// (kolmaren-tailor's field runs) made one by their envelope, through the
// same combination a mission's phase measured several times goes through,
// with the statistic "max".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "results/response_spectra.h"
#include "results/run_directory.h"

namespace kolmaren::judge {

// The envelope of the measurements, row by row and metric by metric: the
// largest response, displacement and extreme response, and the largest
// fatigue value of each exponent (each for its measurement's own duration).
// They hold the same rows and the same exponents in the same order; the
// envelope's duration is the longest of theirs.
results::ResponseSpectra envelope(const std::vector<results::ResponseSpectra>& measurements, std::string origin);

// Which spectra of a run are judged: exact from its a.psd, Q and duration
// (the default), or as its files print them (the 1 Hz grid sum's values).
struct SpectraChoice {
  bool as_printed = false;
  std::optional<std::vector<double>> exponents;  // --exponents; else every exponent a run has a file for
};

// The fatigue exponents judged for runs judged together: those asked for,
// else every exponent any of them has a fatigue file for; each once,
// ascending. As printed, only those every run has a file for, the rest
// named in `gaps` as "fatigue b=4 not judged: ...".
struct JudgedExponents {
  std::vector<double> exponents;
  std::vector<std::string> gaps;
};
JudgedExponents judged_exponents(const std::vector<const results::RunDirectory*>& runs, const SpectraChoice& choice);

// The run's spectra for these exponents, exact or as printed (a record
// folder's as measured, either way); or why they cannot be made (a PSD the
// engine cannot take, Q open, no duration, a value beyond the largest
// number a double holds).
Expected<results::ResponseSpectra> run_spectra(const results::RunDirectory& run, const std::vector<double>& exponents,
                                               bool as_printed);

}  // namespace kolmaren::judge
