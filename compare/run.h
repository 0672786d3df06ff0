// One run directory as kolmaren-compare judges it: the files as the one
// loader of the results library reads them (whole, or refused with the file
// and line named), and the response spectra judged, computed exactly from
// the run's a.psd, Q and duration or, with --as-printed, as its files print
// them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "judge/environment.h"
#include "results/response_spectra.h"
#include "results/run_directory.h"
#include "results/run_values.h"
#include "results/vrs_out.h"

namespace kolmaren::compare {

// The run as the loader read it (its directory as typed, Q, duration and
// notes among its fields) and the spectra judged.
struct RunFiles {
  results::RunDirectory files;
  results::ResponseSpectra spectra;  // what is judged
};

// The run's files; its spectra are set by judged_spectra.
Expected<RunFiles> load_run(const std::string& directory, const results::LoadOptions& options);

using judge::SpectraChoice;

// Sets both runs' spectra, judged on the exponents the choice gives both;
// the exponents asked for that only one run has (as printed) come back, to
// be named as not judged.
Expected<std::vector<std::string>> judged_spectra(RunFiles& field, RunFiles& test, const SpectraChoice& choice);

// A record's spectra stop where its Welch PSD does. Where one run's
// natural frequencies are the other's and more, the rows both hold are kept
// (both runs cut to them) and the rest named in `notes`; `needed` names those
// the band [low, high] would have judged. Runs whose rows differ otherwise
// are left as they are (compare_runs refuses them).
struct CommonRows {
  std::vector<std::string> notes;
  std::vector<std::string> needed;
};
// Keeps the run's first `rows` rows, of its files and its spectra.
void keep_first_rows(RunFiles& run, std::size_t rows);

// A record's response is narrow-band only at natural frequencies within its
// band; below it the response follows the input's higher frequencies, so
// its rainflow damage and largest peak exceed what the narrow-band formulas
// give an exact run, even of the same PSD. Where one side is measured and
// the other not, and judged natural frequencies lie below the record's band
// (where its PSD holds the first half percent of its mean square), `note`
// says so; `unconfirmed` is set where that favours the test (the test is
// the record), so that a verdict of covered there is not taken as sure.
struct NarrowBandCaveat {
  std::string note;
  std::string unconfirmed;  // for the verdict's "not judged" lines
};
NarrowBandCaveat narrow_band_caveat(const RunFiles& field, const RunFiles& test,
                                    std::optional<double> band_low_hz, std::optional<double> band_high_hz);

CommonRows keep_common_rows(RunFiles& field, RunFiles& test, std::optional<double> band_low_hz,
                            std::optional<double> band_high_hz);

// The same notes where `longer` holds the natural frequencies fn and
// `shorter` only their first `rows` (none when it holds them all).
CommonRows rows_beyond(const std::vector<double>& fn, std::size_t rows, const std::string& longer,
                       const std::string& shorter, std::optional<double> band_low_hz,
                       std::optional<double> band_high_hz);

}  // namespace kolmaren::compare
