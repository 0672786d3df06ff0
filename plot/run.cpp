#include "plot/run.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "results/run_fatigue.h"
#include "results/text.h"
#include "results/two_columns.h"

namespace kolmaren::plot {
namespace {

namespace fs = std::filesystem;

// Q is one figure on the page while the files place it within this span.
constexpr double Q_KNOWN_SPREAD = 1.0;

// The name a file inside the directory goes by in messages.
std::string file_label(const fs::path& directory, const std::string& file) {
  return (directory / file).lexically_normal().string();
}

// vrs.txt both as the curve and as the rows the fatigue files are checked
// against.
results::TwoColumns load_response(Run& run, const std::string& directory) {
  const std::string label = file_label(directory, results::VRS_TXT_FILE);
  const results::FileText text = results::read_text_file(fs::path(directory) / results::VRS_TXT_FILE, label);
  if (!text.text) {
    run.response = {{}, {text.message}};
    return {};
  }
  results::TwoColumns columns = results::parse_two_columns(*text.text);
  run.response = series_of(columns, label);
  return columns;
}

// The fatigue files that belong to this run; the others are named in the
// run's messages with the reason they are left out.
void load_fatigue(Run& run, const std::string& directory, const results::TwoColumns& vrs) {
  results::RunFatigueFiles files =
      results::run_fatigue_files(directory, vrs, run.report.damping, &file_label);
  if (!files.error.empty()) run.messages.push_back(files.error);
  run.messages.insert(run.messages.end(), files.notes.begin(), files.notes.end());
  for (results::RunFatigueFile& file : files.files) {
    Series series = series_of(file.rows, file_label(directory, file.file_name));
    if (!run.duration_s && file.fit.outcome == results::DurationFit::Outcome::consistent) {
      run.duration_s = file.fit.seconds;
    }
    run.fatigue.push_back({file.file_name, file.name, std::move(series)});
  }
  run.q = results::derive_q(run.report.damping, results::named_q_whole(files));
}

}  // namespace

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
  std::error_code error;
  const fs::directory_iterator listing(directory, error);
  if (error) {
    run.messages.push_back(directory + ": cannot read the directory: " + error.message());
    return run;
  }
  const auto series = [&](const char* file) {
    return read_series(fs::path(directory) / file, file_label(directory, file));
  };
  run.psd = series(results::A_PSD_FILE);
  const results::TwoColumns vrs = load_response(run, directory);
  run.three_sigma = series(results::TSVRS_TXT_FILE);
  run.displacement = series(results::RD_VRS_TXT_FILE);
  const std::string report_label = file_label(directory, results::VRS_OUT_FILE);
  const results::FileText report =
      results::read_text_file(fs::path(directory) / results::VRS_OUT_FILE, report_label);
  if (report.text) {
    run.report = parse_report(*report.text, report_label);
  } else {
    run.report.messages.push_back(report.message + "; Q and overall acceleration not shown");
  }
  load_fatigue(run, directory, vrs);
  return run;
}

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
  if (!run.q.bounded && !run.q.whole) return std::nullopt;
  return "Q = " + results::q_description(run.q);
}

std::optional<double> q_figure(const Run& run) {
  if (!run.q.bounded || run.q.high - run.q.low > Q_KNOWN_SPREAD) return std::nullopt;
  return results::single_q(run.q);
}

std::optional<Band> psd_band(const Run& run) {
  if (run.psd.points.size() < 2) return std::nullopt;
  return Band{run.psd.points.front().x, run.psd.points.back().x};
}

}  // namespace kolmaren::plot
