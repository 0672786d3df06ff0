/*
 * Turns one run directory into a Run. load_run labels the directory and calls
 * results::load_run_directory. It then either marks the run refused with the loader's error or
 * lets fill copy the loaded values into Series. fill does this through drawable, so rows the
 * loader read follow the same log-axis rules as files read directly. The remaining functions read
 * a finished Run: run_messages gathers its messages, and has_points, q_text, q_figure and psd_band
 * answer the figure's questions. in_units rescales the values, using run.units to know what they
 * are in now.
 */
#include "plot/run.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/human.h"
#include "results/run_directory.h"
#include "results/text.h"
#include "results/two_columns.h"

namespace kolmaren::plot {
namespace {

namespace fs = std::filesystem;

// Q is one figure on the page while the files place it within this span.
constexpr double Q_KNOWN_SPREAD = 1.0;

// The name a file inside the directory goes by in messages.
std::string file_label(const fs::path& directory, const std::string& file) {
  // Normalising drops a leading "./": directory "." with "vrs.txt" gives "./vrs.txt", printed as
  // "vrs.txt".
  return (directory / file).lexically_normal().string();
}

// The points a log-log axis can show of values the loader read whole, by
// the page's one rule (series_of); `x_text` names the rows as the file does.
Series drawable(const std::vector<double>& x, const std::vector<std::string>& x_text, const std::vector<double>& y,
                const std::string& name) {
  // Rebuilds the rows as read column lines so series_of can judge them. x_text and y must be as
  // long as x. Line numbers are the 1-based row positions, and y_text is formatted with %g for the
  // messages.
  results::TwoColumns columns;
  for (std::size_t i = 0; i < x.size(); ++i) {
    results::ColumnLine line;
    line.line = static_cast<int>(i) + 1;
    line.read = true;
    line.x = x[i];
    line.y = y[i];
    line.x_text = x_text[i];
    line.y_text = results::formatted("%g", y[i]);
    columns.lines.push_back(std::move(line));
  }
  return series_of(columns, name);
}

void fill(Run& run, const std::string& directory, const results::RunDirectory& files) {
  std::vector<double> psd_hz;
  std::vector<std::string> psd_text;
  std::vector<double> psd_level;
  // Breakpoint frequencies are printed with %g for the messages, e.g. 20 Hz becomes "20".
  for (const spectrum::PsdBreakpoint& b : files.psd) {
    psd_hz.push_back(b.freq_hz);
    psd_text.push_back(results::formatted("%g", b.freq_hz));
    psd_level.push_back(b.level);
  }
  const auto label = [&](const std::string& file) { return file_label(directory, file); };
  // The four sweep files and every fatigue file share one frequency column and its text.
  const std::vector<std::string>& fn = files.fn_text;
  run.psd = drawable(psd_hz, psd_text, psd_level, label(results::A_PSD_FILE));
  run.measured = files.measured.has_value();
  run.response = drawable(files.fn_hz, fn, files.response_grms, label(results::VRS_TXT_FILE));
  run.three_sigma = drawable(files.fn_hz, fn, files.three_sigma_grms, label(results::TSVRS_TXT_FILE));
  run.displacement = drawable(files.fn_hz, fn, files.relative_displacement_in, label(results::RD_VRS_TXT_FILE));
  for (const results::RunFatigue& file : files.fatigue) {
    // One curve per fatigue file, in the loader's order, each labelled with its own file name.
    run.fatigue.push_back({file.file_name, file.name, drawable(files.fn_hz, fn, file.values, label(file.file_name))});
  }
  run.report.damping = files.report.damping;
  // The overall acceleration is kept as the text vrs.out printed; only in_units may reformat it.
  run.report.overall = files.report.overall.text;
  run.q = files.q;
  run.duration_s = files.duration_s;
}

}  // namespace

// Trims trailing slashes but keeps a lone "/". A path whose last part is not "." or ".." is kept
// as typed, e.g. "runs/field/" becomes "runs/field". Otherwise the path is resolved and its last
// name is used, so "../" names the parent. An empty argument counts as ".", and a failed
// resolution or an empty name falls back to the trimmed text.
std::string directory_label(const std::string& directory) {
  std::string label = directory;
  while (label.size() > 1 && label.back() == '/') label.pop_back();
  const std::string last = fs::path(label).filename().string();
  if (!label.empty() && last != "." && last != "..") return label;
  std::error_code error;
  const fs::path real = fs::weakly_canonical(fs::absolute(label.empty() ? "." : label), error);
  if (error || real.filename().empty()) return label.empty() ? "." : label;
  return real.filename().string();
}

Run load_run(const std::string& directory) {
  Run run;
  run.label = directory_label(directory);
  // A page shows the run's values as printed: Q is named as the files allow.
  results::LoadOptions options;
  options.q_required = false;
  options.record_psd_rows = false;  // a record's page draws what it measured
  const results::LoadedRunDirectory loaded = results::load_run_directory(directory, options);
  // The loader's notes are kept even for a refused run, and the refusal comes after them.
  run.messages = loaded.notes;
  if (!loaded.run) {
    run.messages.push_back(loaded.error + "; the run is left out");
    run.refused = true;
    return run;
  }
  // Only a loaded run is filled; a refused one keeps empty series, so has_points is false for it.
  fill(run, directory, *loaded.run);
  return run;
}

// Order: PSD, response, 3σ, displacement, each fatigue curve, the report, then the directory's own
// messages. main treats any message as "something left out" (exit status 1).
std::vector<std::string> run_messages(const Run& run) {
  std::vector<std::string> all;
  const auto add = [&all](const std::vector<std::string>& more) {
    all.insert(all.end(), more.begin(), more.end());
  };
  add(run.psd.messages);
  add(run.response.messages);
  add(run.three_sigma.messages);
  add(run.displacement.messages);
  for (const FatigueCurve& curve : run.fatigue) add(curve.series.messages);
  add(run.report.messages);
  add(run.messages);
  return all;
}

bool has_points(const Run& run) {
  const auto any = [](const Series& s) { return !s.points.empty(); };
  return any(run.psd) || any(run.response) || any(run.three_sigma) || any(run.displacement) ||
         std::any_of(run.fatigue.begin(), run.fatigue.end(),
                     [&](const FatigueCurve& c) { return any(c.series); });
}

std::optional<std::string> q_text(const Run& run) {
  // Text is given when Q is either bounded or whole; its wording comes from
  // results::q_description.
  if (!run.q.bounded && !run.q.whole) return std::nullopt;
  return "Q = " + results::q_description(run.q);
}

std::optional<double> q_figure(const Run& run) {
  // Bounds of 9.5 to 10.4 give a figure; bounds of 9 to 10.5 differ by more than Q_KNOWN_SPREAD
  // and give none.
  if (!run.q.bounded || run.q.high - run.q.low > Q_KNOWN_SPREAD) return std::nullopt;
  return results::single_q(run.q);
}

std::optional<Band> psd_band(const Run& run) {
  // Points keep file order, so front and back are the first and last drawable breakpoints.
  if (run.psd.points.size() < 2) return std::nullopt;
  return Band{run.psd.points.front().x, run.psd.points.back().x};
}

namespace {

void scale(Series& series, double factor) {
  for (Point& p : series.points) p.y *= factor;
}

}  // namespace

Run in_units(Run run, spectrum::UnitSystem units) {
  // Setting run.units at the end makes a second call with the same units return the run unchanged,
  // so nothing is scaled twice.
  if (units == run.units) return run;
  const double acceleration = spectrum::acceleration_factor(units);
  // Only y values are scaled; frequencies stay in Hz.
  scale(run.psd, spectrum::psd_factor(units));
  scale(run.response, acceleration);
  scale(run.three_sigma, acceleration);
  scale(run.displacement, spectrum::displacement_factor(units));
  for (FatigueCurve& curve : run.fatigue) scale(curve.series, spectrum::fatigue_factor(units, curve.name.exponent_value));
  if (run.report.overall) {
    char* end = nullptr;
    // The overall text is replaced only when all of it parses as a number; any other text stays as
    // printed.
    const double overall = std::strtod(run.report.overall->c_str(), &end);
    if (*end == '\0') run.report.overall = cli::significant(overall * acceleration);
  }
  run.units = units;
  return run;
}

}  // namespace kolmaren::plot
