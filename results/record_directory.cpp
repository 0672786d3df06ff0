// A kolmaren-record channel folder read as a run directory: its measured
// spectra as they stand (never recomputed from the PSD), Q and the duration
// from the spectra file's header, the PSD from the breakpoint file beside it.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "results/record_spectra.h"
#include "results/run_directory.h"
#include "results/text.h"
#include "results/two_columns.h"

namespace kolmaren::results {

namespace {

namespace fs = std::filesystem;

// The first data row's line in the spectra file: the title and ten header
// lines come before it.
constexpr int FIRST_ROW_LINE = 12;

std::string text_of(double value) { return formatted("%g", value); }

}  // namespace

LoadedRunDirectory load_record_directory(const fs::path& directory, const LoadOptions& options) {
  LoadedRunDirectory loaded;
  const LoadedRecordSpectra read = read_record_spectra(directory / RECORD_SPECTRA_FILE);
  if (!read.spectra) {
    loaded.error = read.error;
    return loaded;
  }
  const RecordSpectra& s = *read.spectra;
  RunDirectory run;
  run.directory = directory.string();
  const std::string spectra_label = run.label(RECORD_SPECTRA_FILE);
  if (s.rows.empty()) {
    loaded.error = spectra_label + ": no natural frequency";
    return loaded;
  }
  if (options.q && std::fabs(*options.q - s.q) > 1e-9 * s.q) {
    loaded.error = spectra_label + ": the record's spectra are for Q " + text_of(s.q) + ", not " +
                   options.q_option + " " + text_of(*options.q) +
                   " (run kolmaren-record on the record again with that Q)";
    return loaded;
  }
  const TwoColumnFile psd = read_two_columns(directory / s.psd_file, run.label(s.psd_file));
  if (!psd.columns) {
    loaded.error = psd.message;
    return loaded;
  }
  if (const ColumnLine* bad = first_unread_line(*psd.columns)) {
    loaded.error = run.label(s.psd_file) + " line " + std::to_string(bad->line) + ": " + bad->fault;
    return loaded;
  }
  for (const ColumnLine& line : psd.columns->lines) run.psd.push_back({line.x, line.y});
  run.psd_problem = spectrum::psd_problem(run.psd);
  double mean_square = 0;
  for (std::size_t i = 1; i < run.psd.size(); ++i) {
    mean_square += (run.psd[i].level + run.psd[i - 1].level) / 2 *
                   (run.psd[i].freq_hz - run.psd[i - 1].freq_hz);
  }
  run.overall_grms = std::sqrt(mean_square);
  run.report.overall.text = formatted("%.4g", run.overall_grms);
  run.report.overall.value = run.overall_grms;

  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const RecordSpectraRow& row = s.rows[i];
    run.fn_hz.push_back(row.fn_hz);
    run.fn_text.push_back(formatted("%lf", row.fn_hz));  // as vrs.txt prints it
    run.fn_line.push_back(FIRST_ROW_LINE + static_cast<int>(i));
    run.response_grms.push_back(row.response_grms);
    run.three_sigma_grms.push_back(3 * row.response_grms);
    run.relative_displacement_in.push_back(row.relative_displacement_in);
  }
  // Q is the record's own, known exactly; the damping as kolmaren prints
  // it (three decimals), so that runs of the same Q agree with it.
  run.q.whole = static_cast<long>(std::floor(s.q));
  run.q.damping_text = formatted("%.3f", s.damping_ratio);
  run.q.damping = std::strtod(run.q.damping_text.c_str(), nullptr);
  run.q.low = run.q.high = s.q;
  run.q.bounded = true;
  run.q_value = s.q;
  run.q_source = "from " + spectra_label;
  run.report.damping.text = run.q.damping_text;
  run.report.damping.value = run.q.damping;

  // The duration is the record's length; one given instead scales the
  // fatigue values (damage grows with the time) but not the measured peak.
  const double seconds = options.duration_s.value_or(s.duration_s);
  run.duration_s = seconds;
  run.duration_source = options.duration_s ? "given with " + options.duration_option
                                           : "the record's length, from " + spectra_label;
  if (options.duration_s && *options.duration_s != s.duration_s) {
    run.notes.push_back(run.directory + ": the largest response peaks are the record's own (" +
                        text_of(s.duration_s) + " s), not scaled to " + options.duration_option + " " +
                        text_of(seconds));
  }
  ResponseSpectra measured;
  measured.fn_hz = run.fn_hz;
  measured.q = s.q;
  measured.duration_s = seconds;
  measured.response_grms = run.response_grms;
  measured.relative_displacement_in = run.relative_displacement_in;
  for (const RecordSpectraRow& row : s.rows) measured.extreme_response_grms.push_back(row.peak_g);
  for (std::size_t k = 0; k < s.exponents.size(); ++k) {
    const double b = s.exponents[k];
    RunFatigue file;
    file.file_name = RECORD_SPECTRA_FILE;
    file.name = {formatted("%ld", *run.q.whole), formatted("%g", b), *run.q.whole, b};
    file.fit.outcome = DurationFit::Outcome::consistent;
    file.fit.seconds = file.fit.low = file.fit.high = s.duration_s;
    file.fit.rows_used = static_cast<int>(s.rows.size());
    FatigueSpectrum fatigue{b, {}};
    for (const RecordSpectraRow& row : s.rows) {
      file.values.push_back(row.fatigue[k]);
      fatigue.values.push_back(seconds == s.duration_s ? row.fatigue[k] : row.fatigue[k] * (seconds / s.duration_s));
    }
    run.fatigue.push_back(std::move(file));
    measured.fatigue.push_back(std::move(fatigue));
  }
  measured.source = SpectraSource::measured;
  measured.origin = run.directory;
  measured.psd = run.psd;
  run.measured = std::move(measured);
  loaded.notes = run.notes;
  loaded.run = std::move(run);
  loaded.status = RUN_LOADED;
  return loaded;
}

ExactRunSpectra measured_run_spectra(const RunDirectory& run, const std::vector<double>& exponents) {
  ResponseSpectra spectra = *run.measured;
  spectra.fatigue.clear();
  for (const double b : exponents) {
    const FatigueSpectrum* values = run.measured->fatigue_for(b);
    if (values == nullptr) {
      return {std::nullopt, run.label(RECORD_SPECTRA_FILE) + ": the record's spectra hold no fatigue values for b=" +
                                formatted("%g", b) + " (kolmaren-record --exponents gives them)"};
    }
    spectra.fatigue.push_back(*values);
  }
  return {std::move(spectra), {}};
}

}  // namespace kolmaren::results
