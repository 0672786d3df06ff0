#include "tailor/test_run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "output/formats.h"
#include "results/file_names.h"
#include "spectrum/sweep.h"

namespace kolmaren::tailor {

namespace fs = std::filesystem;

namespace {

void append(std::string& text, const Line& line) { text.append(line.view()); }

std::string two_column_text(const std::vector<double>& x, const std::vector<double>& y,
                            Line (*row)(double, double)) {
  std::string text;
  for (size_t i = 0; i < x.size(); ++i) append(text, row(x[i], y[i]));
  return text;
}

// vrs.out as kolmaren writes it: damping line, input table, overall
// acceleration, response heading and rows.
std::string vrs_out_text(const RunAnalysis& run, double damping_ratio) {
  std::string text;
  append(text, damping_line(damping_ratio));
  append(text, format_line(INPUT_RULE));
  append(text, format_line(INPUT_NAMES));
  append(text, format_line(INPUT_UNITS));
  const std::vector<Breakpoint>& bp = run.breakpoints;
  append(text, input_first_row(bp[0].freq_hz, bp[0].level));
  for (size_t i = 0; i + 1 < bp.size(); ++i)
    append(text, input_row(bp[i + 1].freq_hz, bp[i + 1].level, run.slopes[i],
                           slope_db_per_octave(run.slopes[i])));
  append(text, overall_acceleration_line(run.overall_grms));
  text += RESPONSE_RULE;
  text += RESPONSE_NAMES;
  text += RESPONSE_UNITS;
  for (size_t r = 0; r < run.fn.size(); ++r)
    append(text, response_row(run.fn[r], run.response[r], run.three_sigma[r]));
  return text;
}

// The fatigue spectrum of one run's exponent, from the common response.
std::string fatigue_text(const RunAnalysis& run, const AnalysisParameters& params) {
  const double pi = std::atan2(0.0, -1.0);
  std::string text;
  for (size_t r = 0; r < run.fn.size(); ++r)
    append(text, fatigue_row(run.fn[r], fatigue_value(run.response[r], run.fn[r], params, pi)));
  return text;
}

std::string write_file(const fs::path& path, const std::string& text) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return path.string() + ": cannot create: " + std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed)
    return path.string() + ": cannot write: " + std::strerror(written ? errno : write_error);
  return "";
}

}  // namespace

std::string write_test_run(const TestRunFiles& files) {
  const fs::path dir(files.directory);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return files.directory + ": cannot create: " + error.message();
  const RunAnalysis& run = files.analysis;

  std::string psd_file;
  for (const std::string& line : files.breakpoint_text) psd_file += line + "\n";
  std::vector<double> freq, level;
  for (const Breakpoint& bp : run.breakpoints) {
    freq.push_back(bp.freq_hz);
    level.push_back(bp.level);
  }
  std::vector<std::pair<std::string, std::string>> contents = {
      {BREAKPOINT_FILE, psd_file},
      {results::A_PSD_FILE, two_column_text(freq, level, apsd_row)},
      {results::VRS_IN_FILE, two_column_text(freq, level, vrsin_row)},
      {results::A_INT_FILE, two_column_text(run.grid_freq, run.grid_level, spectrum_row)},
      {results::VRS_TXT_FILE, two_column_text(run.fn, run.response, spectrum_row)},
      {results::TSVRS_TXT_FILE, two_column_text(run.fn, run.three_sigma, spectrum_row)},
      {results::VRS_OUT_FILE, vrs_out_text(run, files.runs.front().damping_ratio)},
      {results::RD_VRS_TXT_FILE, two_column_text(run.fn, run.relative_disp, rd_vrs_row)},
  };
  for (const AnalysisParameters& params : files.runs) {
    contents.push_back({results::fatigue_file_name(params.q, params.fatigue_exponent,
                                                   params.fatigue_choice).c_str(),
                        fatigue_text(run, params)});
  }
  for (const auto& [name, text] : contents) {
    const std::string failure = write_file(dir / name, text);
    if (!failure.empty()) return failure;
  }
  return "";
}

}  // namespace kolmaren::tailor
