// A kolmaren-record channel folder read as a run directory: its measured
// spectra as they stand (never recomputed from the PSD), Q and the duration
// from the spectra file's header, the PSD from the breakpoint file beside it.
// Above a tenth of the rate, where the record's filter no longer measures,
// the rows are the exact Gaussian spectra of that PSD, as far as it holds the
// environment; the spectra say from where (measured_to_hz).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "results/record_confidence.h"
#include "results/record_spectra.h"
#include "results/run_directory.h"
#include "results/text.h"
#include "results/two_columns.h"
#include "spectrum/analysis.h"
#include "spectrum/exact_response.h"
#include "results/row_formats.h"

namespace kolmaren::results {

namespace {

namespace fs = std::filesystem;

// The first data row's line in the spectra file: the title and ten header
// lines come before it.
constexpr int FIRST_ROW_LINE = 12;

std::string text_of(double value) { return formatted("%g", value); }

// "FILE line N: ", as the record folder's messages name a line.
std::string in_line(const std::string& name, int line) { return name + " line " + std::to_string(line) + ": "; }

// welch.psd prints its frequencies "%.8g": the Nyquist frequency may print
// a hair above half the rate.
constexpr double PSD_RELATIVE_HALF = 0.5e-7;
// The Welch PSD ends at half the rate.
constexpr double NYQUIST_DIVISOR = 2.0;

// The breakpoints at the start of a channel's welch.psd that hold no level
// of the record. Its first is the Welch bin at the resolution df (or, where
// bins were merged to fit kolmaren's table, the mean of the first few, bin 1
// among them). A Hann window's main lobe spans two bins either side, so the
// lowest frequency a segment resolves is 2 df: bin 1 holds what the window
// leaks of the mean removed from each segment and of any drift slower than
// the segment, not the record's content at df. On a record of band-limited
// vibration it lies decades above the next bin; the overall velocity and
// displacement weigh it by f^-2 and f^-4, and a displacement integrated
// through it came out 59 % high. Every program reads a record's PSD through
// this reader, so none sees it.
constexpr std::size_t LEAKAGE_BREAKPOINTS = 1;

// A channel's welch.psd as kolmaren-record writes it: whole lines, two
// finite numbers on each, frequencies above 0 and strictly rising, levels
// above 0 (levels of 0 are left out), at most as many breakpoints as
// kolmaren reads, none beyond half the record's rate. The breakpoints from
// the lowest frequency the record resolves up, or the error naming the file
// and line.
std::string read_record_psd(const fs::path& file, const std::string& name, double rate_hz,
                            std::vector<spectrum::PsdBreakpoint>& psd) {
  FileText read = read_text_file(file, name);
  if (!read.text) return read.message;
  const std::string& text = *read.text;
  if (const std::optional<TextFault> fault = unwhole_text(text)) return in_line(name, fault->line) + fault->what;
  if (std::string long_one = long_line(text, name); !long_one.empty()) return long_one;
  const TwoColumns columns = parse_two_columns(text);
  if (columns.lines.size() > static_cast<std::size_t>(MAX_POINTS)) {
    return name + ": " + std::to_string(columns.lines.size()) + " breakpoints, more than kolmaren-record writes (" +
           std::to_string(MAX_POINTS) + "); refused";
  }
  const double nyquist = rate_hz / NYQUIST_DIVISOR;
  for (const ColumnLine& line : columns.lines) {
    if (!line.read) return in_line(name, line.line) + line.fault;
    if (!std::isfinite(line.x) || !std::isfinite(line.y) || !(line.x > 0.0) || !(line.y > 0.0)) {
      return in_line(name, line.line) + "'" + line.x_text + " " + line.y_text +
             "' is not a frequency and a level above 0";
    }
    if (!psd.empty() && !(line.x > psd.back().freq_hz)) {
      return in_line(name, line.line) + "frequency " + line.x_text + " Hz does not rise";
    }
    if (line.x > nyquist * (1.0 + PSD_RELATIVE_HALF)) {
      return in_line(name, line.line) + "frequency " + line.x_text + " Hz beyond half the record's rate (" +
             text_of(nyquist) + " Hz): another record's PSD";
    }
    psd.push_back({line.x, line.y});
  }
  if (psd.size() < 2 + LEAKAGE_BREAKPOINTS) {
    return name + ": fewer than two breakpoints above its lowest, which holds the window's leakage";
  }
  psd.erase(psd.begin(), psd.begin() + LEAKAGE_BREAKPOINTS);
  return {};
}

// A row's response RMS and the RMS the PSD gives it (the integral of the
// transmissibility over the PSD) measure one quantity. Where the PSD
// reaches (natural frequencies from its first frequency up) they agree
// within a few per cent on most rows of an honest folder; a short record
// with a coarse PSD and a high Q scatters by up to a third at the upper
// quartile. Another channel's spectra, or another record's PSD, stand apart
// by their levels or their shape: at the upper quartile of the rows by more
// than RESPONSE_PSD_FACTOR either way. Checked where the exact engine holds
// for the record's Q and enough rows lie within the PSD's reach.
constexpr double RESPONSE_PSD_FACTOR = 1.6;
constexpr std::size_t RESPONSE_PSD_ROWS = 4;

std::string responses_fit_psd(const RecordSpectra& s, const std::vector<spectrum::PsdBreakpoint>& psd,
                              const std::string& spectra_label, const std::string& psd_label) {
  if (!(s.q >= spectrum::EXACT_Q_MIN && s.q <= spectrum::EXACT_Q_MAX)) return {};
  std::vector<double> fn;
  std::vector<double> measured;
  for (const RecordSpectraRow& row : s.rows) {
    if (row.fn_hz >= psd.front().freq_hz && row.response_grms > 0.0) {
      fn.push_back(row.fn_hz);
      measured.push_back(row.response_grms);
    }
  }
  if (fn.size() < RESPONSE_PSD_ROWS) return {};
  const std::vector<spectrum::ExactRow> exact =
      spectrum::exact_response_spectrum(spectrum::LogLogPsd(psd), fn, s.damping_ratio);
  std::vector<double> apart;  // |ln(measured / from the PSD)| per row
  for (std::size_t i = 0; i < exact.size(); ++i) {
    const double from_psd = exact[i].response_grms;
    apart.push_back(from_psd > 0.0 && std::isfinite(from_psd) ? std::fabs(std::log(measured[i] / from_psd))
                                                               : std::numeric_limits<double>::infinity());
  }
  const auto quartile = apart.begin() + static_cast<std::ptrdiff_t>(apart.size() * 3 / 4);
  std::nth_element(apart.begin(), quartile, apart.end());
  if (*quartile <= std::log(RESPONSE_PSD_FACTOR)) return {};
  return spectra_label + ": a quarter of the rows within " + psd_label + "'s reach hold a response RMS " +
         formatted("%.3g", std::exp(*quartile)) + " times or more off what the PSD gives (more than " +
         formatted("%g", RESPONSE_PSD_FACTOR) + "): the spectra and the PSD are not of one channel (another channel's or record's file), or the PSD leaves out "
         "much of the record's energy";
}

// Kolmaren's natural frequencies above the record's measured rows that its
// Welch PSD gives exact rows for (record_psd_row_limit_hz).
std::vector<double> psd_row_frequencies(const RecordSpectra& s, const std::vector<spectrum::PsdBreakpoint>& psd) {
  std::vector<double> fn;
  if (!(s.q >= spectrum::EXACT_Q_MIN && s.q <= spectrum::EXACT_Q_MAX)) return fn;
  const double limit = record_psd_row_limit_hz(s.rate_hz, psd.back().freq_hz, s.q);
  const std::vector<double> sweep = spectrum::natural_frequencies();
  for (std::size_t i = s.rows.size(); i < sweep.size() && sweep[i] <= limit; ++i) fn.push_back(sweep[i]);
  return fn;
}

// The record's rows followed by the exact Gaussian rows of its PSD at fn,
// for the record's Q and length, as if a record of that PSD had measured
// them: its largest peak the most probable one over the record's length.
void add_psd_rows(RecordSpectra& s, const std::vector<spectrum::PsdBreakpoint>& psd, const std::vector<double>& fn) {
  const ResponseSpectra exact = exact_spectra(spectrum::LogLogPsd(psd), s.q, s.duration_s, s.exponents, fn, {});
  for (std::size_t i = 0; i < fn.size(); ++i) {
    RecordSpectraRow row{fn[i], exact.response_grms[i], exact.extreme_response_grms[i].value_or(0.0),
                         exact.relative_displacement_in[i], {}};
    for (const FatigueSpectrum& fatigue : exact.fatigue) row.fatigue.push_back(fatigue.values[i]);
    s.rows.push_back(std::move(row));
  }
}

// The intervals of the measured values, where the folder holds them; a
// damaged file is left out with a note (the spectra stand without it).
void load_confidence(const fs::path& directory, RunDirectory& run) {
  std::error_code ec;
  if (!fs::exists(directory / RECORD_CONFIDENCE_FILE, ec)) return;
  Expected<RecordConfidence> read =
      read_record_confidence(directory / RECORD_CONFIDENCE_FILE, run.label(RECORD_CONFIDENCE_FILE));
  if (read) {
    run.confidence = std::move(*read);
  } else {
    run.notes.push_back(read.reason() + "; the record's intervals are left out");
  }
}

}  // namespace

double record_psd_row_limit_hz(double rate_hz, double psd_end_hz, double q) {
  const double usable_end = std::min(psd_end_hz, RECORD_PSD_USABLE_SHARE * rate_hz);
  return usable_end / (1.0 + RECORD_PSD_BANDWIDTHS_ABOVE / q);
}

std::string psd_rows_text(const ResponseSpectra& spectra) {
  if (!spectra.measured_to_hz || spectra.fn_hz.empty() || !(spectra.fn_hz.back() > *spectra.measured_to_hz)) return {};
  return "from the record's PSD (Gaussian) above " + formatted("%.2f", *spectra.measured_to_hz) + " Hz";
}

LoadedRunDirectory load_record_directory(const fs::path& directory, const LoadOptions& options) {
  LoadedRunDirectory loaded;
  const LoadedRecordSpectra read = read_record_spectra(directory / RECORD_SPECTRA_FILE);
  if (!read.spectra) {
    loaded.error = read.error;
    return loaded;
  }
  RecordSpectra s = *read.spectra;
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
  if (std::string psd_error = read_record_psd(directory / s.psd_file, run.label(s.psd_file), s.rate_hz, run.psd);
      !psd_error.empty()) {
    loaded.error = std::move(psd_error);
    return loaded;
  }
  if (std::string apart = responses_fit_psd(s, run.psd, spectra_label, run.label(s.psd_file)); !apart.empty()) {
    loaded.error = std::move(apart);
    return loaded;
  }
  run.psd_problem = spectrum::psd_problem(run.psd);
  double mean_square = 0;
  for (std::size_t i = 1; i < run.psd.size(); ++i) {
    mean_square += (run.psd[i].level + run.psd[i - 1].level) / 2 *
                   (run.psd[i].freq_hz - run.psd[i - 1].freq_hz);
  }
  run.overall_grms = std::sqrt(mean_square);
  run.report.overall.text = formatted("%.4g", run.overall_grms);
  run.report.overall.value = run.overall_grms;
  // Past the filter's reach the record's own PSD gives the rows, Gaussian.
  const std::size_t measured_rows = s.rows.size();
  if (options.record_psd_rows) add_psd_rows(s, run.psd, psd_row_frequencies(s, run.psd));

  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const RecordSpectraRow& row = s.rows[i];
    run.fn_hz.push_back(row.fn_hz);
    run.fn_text.push_back(formatted(FREQUENCY_COLUMN, row.fn_hz));  // as vrs.txt prints it
    // A row from the PSD has no line of the spectra file.
    run.fn_line.push_back(i < measured_rows ? FIRST_ROW_LINE + static_cast<int>(i) : 0);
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
  if (s.rows.size() > measured_rows) measured.measured_to_hz = s.rows[measured_rows - 1].fn_hz;
  run.measured = std::move(measured);
  load_confidence(directory, run);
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
