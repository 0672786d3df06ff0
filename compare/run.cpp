/*
 * Reads run directories and prepares them for comparison. load_run takes the files, then
 * judged_spectra sets each run's spectra on the exponents both share. keep_common_rows trims a
 * longer run to the rows both hold, cutting its files and spectra together through keep_first_rows
 * so every per-row vector keeps one index per natural frequency. narrow_band_caveat reads a
 * measured run's PSD and judged spectra, so it needs judged_spectra first, and warns about natural
 * frequencies below that record's band. rows_beyond writes the notes on rows only one run holds.
 */
#include "compare/run.h"

#include <algorithm>

#include "results/text.h"

namespace kolmaren::compare {
Expected<RunFiles> load_run(const std::string& directory, const results::LoadOptions& options) {
  results::LoadedRunDirectory loaded = results::load_run_directory(directory, options);
  // Any loader error is passed on unchanged.
  if (!loaded.run) return unexpected(loaded.error);
  RunFiles run;
  run.files = std::move(*loaded.run);
  // The directory is stored as the caller typed it, over whatever the loader set.
  run.files.directory = directory;
  return run;
}

Expected<std::vector<std::string>> judged_spectra(RunFiles& field, RunFiles& test, const SpectraChoice& choice) {
  const judge::JudgedExponents judged = judge::judged_exponents({&field.files, &test.files}, choice);
  // Both runs are judged on the same exponents. On the first failure the error returns at once,
  // and the field's spectra may already be set.
  for (RunFiles* run : {&field, &test}) {
    Expected<results::ResponseSpectra> spectra = judge::run_spectra(run->files, judged.exponents, choice.as_printed);
    if (!spectra) return unexpected(spectra.reason());
    run->spectra = std::move(*spectra);
  }
  return judged.gaps;
}

namespace {

template <typename T>
void cut(std::vector<T>& values, std::size_t rows) {
  // Only ever shortens: a vector already at or below `rows` is left alone.
  if (values.size() > rows) values.resize(rows);
}

}  // namespace

void keep_first_rows(RunFiles& run, std::size_t rows) {
  results::RunDirectory& f = run.files;
  // Every per-row vector of the files and the spectra is cut, so indices stay aligned across all
  // of them.
  cut(f.fn_hz, rows), cut(f.fn_text, rows), cut(f.fn_line, rows), cut(f.response_grms, rows);
  cut(f.three_sigma_grms, rows), cut(f.relative_displacement_in, rows);
  for (results::RunFatigue& file : f.fatigue) cut(file.values, rows);
  results::ResponseSpectra& s = run.spectra;
  cut(s.fn_hz, rows), cut(s.response_grms, rows), cut(s.relative_displacement_in, rows);
  cut(s.extreme_response_grms, rows);
  for (results::FatigueSpectrum& fatigue : s.fatigue) cut(fatigue.values, rows);
}

namespace {

// The share of a record's mean square below which its band begins.
constexpr double BELOW_BAND_SHARE = 0.005;

// Where a PSD's breakpoints (straight lines taken as trapezoids: a Welch
// PSD's levels lie a bin apart) have summed the given share of the whole.
double band_start_hz(const std::vector<spectrum::PsdBreakpoint>& psd, double share) {
  // Trapezoid areas between neighbouring breakpoints are summed once for the total, then again
  // until the share is passed.
  double total = 0;
  for (std::size_t i = 1; i < psd.size(); ++i) {
    total += (psd[i].level + psd[i - 1].level) / 2 * (psd[i].freq_hz - psd[i - 1].freq_hz);
  }
  double sum = 0;
  for (std::size_t i = 1; i < psd.size(); ++i) {
    sum += (psd[i].level + psd[i - 1].level) / 2 * (psd[i].freq_hz - psd[i - 1].freq_hz);
    // Returns the upper end of the first segment that takes the running sum past the share. With
    // 0.005 and segments of 0.3, 0.4 and 99.3 in a total of 100, that is the end of the second
    // segment.
    if (sum > share * total) return psd[i].freq_hz;
  }
  // Reached with fewer than two breakpoints, or when no running sum passes the share, as with a
  // total of zero.
  return psd.empty() ? 0.0 : psd.back().freq_hz;
}

}  // namespace

NarrowBandCaveat narrow_band_caveat(const RunFiles& field, const RunFiles& test,
                                    std::optional<double> band_low_hz, std::optional<double> band_high_hz) {
  const bool field_measured = field.spectra.source == results::SpectraSource::measured;
  const bool test_measured = test.spectra.source == results::SpectraSource::measured;
  using results::formatted;
  // Only when one side is measured and the other is not; two measured runs or two exact ones get
  // no caveat.
  if (field_measured == test_measured) return {};
  const RunFiles& record = field_measured ? field : test;
  // A band needs at least one segment.
  if (record.files.psd.size() < 2) return {};
  const double band_start = band_start_hz(record.files.psd, BELOW_BAND_SHARE);
  const std::vector<double>& fn = record.spectra.fn_hz;
  std::optional<double> first, last;
  for (double f : fn) {
    if (band_low_hz && f < *band_low_hz) continue;
    if (band_high_hz && f > *band_high_hz) continue;
    // The loop stops at the first in-band frequency at or above the band's start, so first and
    // last bound the in-band frequencies before it.
    if (f >= band_start) break;
    if (!first) first = f;
    last = f;
  }
  if (!first) return {};
  NarrowBandCaveat caveat;
  const std::string range = formatted("%.2f to %.2f Hz", *first, *last);
  caveat.note = "at " + range + ", below " + record.files.directory + "'s band (from " + formatted("%g", band_start) +
                " Hz its PSD holds 99.5 % of its mean square), the record's response is not narrow-band: its "
                "rainflow damage and largest peak there exceed what the narrow-band formulas give the " +
                (field_measured ? "test" : "field") + ", even of the same PSD, so the margins there are " +
                (field_measured ? "low" : "high") + " by that much; judge there against a record of the " +
                (field_measured ? "test" : "field") + ", or leave them out with --band";
  // Only a measured test gets the unconfirmed line, since below its band the margins come out
  // high.
  if (test_measured) {
    caveat.unconfirmed = "natural frequencies " + range + " below the test record's band not confirmed: its "
                         "rainflow damage and peaks there are not narrow-band values, the field's are";
  }
  return caveat;
}

CommonRows keep_common_rows(RunFiles& field, RunFiles& test, std::optional<double> band_low_hz,
                            std::optional<double> band_high_hz) {
  CommonRows common;
  const std::vector<std::string>& a = field.files.fn_text;
  const std::vector<std::string>& b = test.files.fn_text;
  const std::size_t rows = std::min(a.size(), b.size());
  // Nothing changes unless the lengths differ, both runs hold rows, and the shorter run's fn_text
  // matches the longer's first rows text for text.
  if (a.size() == b.size() || rows == 0 || !std::equal(a.begin(), a.begin() + static_cast<long>(rows), b.begin())) {
    return common;
  }
  // Only the longer run is cut; the shorter one already ends there.
  RunFiles& longer = a.size() > b.size() ? field : test;
  const RunFiles& shorter = a.size() > b.size() ? test : field;
  // The notes are taken before the cut, while fn still holds the extra rows.
  common = rows_beyond(longer.files.fn_hz, rows, longer.files.directory, shorter.files.directory, band_low_hz, band_high_hz);
  keep_first_rows(longer, rows);
  return common;
}

CommonRows rows_beyond(const std::vector<double>& fn, std::size_t rows, const std::string& longer,
                       const std::string& shorter, std::optional<double> band_low_hz,
                       std::optional<double> band_high_hz) {
  CommonRows common;
  // No notes when the shorter run holds no rows or all of them.
  if (rows == 0 || rows >= fn.size()) return common;
  auto in_band = [&](double f) { return (!band_low_hz || f >= *band_low_hz) && (!band_high_hz || f <= *band_high_hz); };
  // first_needed starting past the end means no extra row lies in the band.
  std::size_t first_needed = fn.size(), last_needed = 0;
  for (std::size_t i = rows; i < fn.size(); ++i) {
    if (!in_band(fn[i])) continue;
    first_needed = std::min(first_needed, i);
    last_needed = i;
  }
  using results::formatted;
  // With ten frequencies and rows = 8, the note names fn[8] to fn[9] as two rows and says the
  // shorter run stops at fn[7].
  const std::string range = formatted("%g to %g Hz (%zu rows)", fn[rows], fn.back(), fn.size() - rows);
  common.notes.push_back("natural frequencies " + range + " are in " + longer + " only (" + shorter + " stops at " +
                         formatted("%g Hz", fn[rows - 1]) + "; a record's rows end where its PSD's usable band does): not judged");
  if (first_needed < fn.size()) {
    common.needed.push_back(formatted("natural frequencies %g to %g Hz in the band not judged: ", fn[first_needed],
                                      fn[last_needed]) +
                            shorter + " has no response there");
  }
  return common;
}

}  // namespace kolmaren::compare
