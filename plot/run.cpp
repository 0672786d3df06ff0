#include "plot/run.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "results/text.h"

namespace kolmaren::plot {
namespace {

namespace fs = std::filesystem;

// The name a file inside the directory goes by in messages.
std::string file_label(const std::string& directory, std::string_view file) {
  return (fs::path(directory) / file).lexically_normal().string();
}

std::vector<FatigueCurve> load_fatigue(const std::string& directory, const std::vector<std::string>& names) {
  std::vector<FatigueCurve> curves;
  for (const std::string& file : names) {
    FatigueCurve curve{file, results::parse_fatigue_file_name(file), {}};
    const std::string label = file_label(directory, file);
    curve.series = read_series(fs::path(directory) / file, label);
    if (!curve.name) {
      curve.series.messages.insert(curve.series.messages.begin(),
                                   label + ": the name gives no Q and exponent; labelled with the file name");
    }
    curves.push_back(std::move(curve));
  }
  auto key = [](const FatigueCurve& c) {
    return std::make_tuple(!c.name, c.name ? c.name->q_value : 0,
                           c.name ? c.name->exponent_value : 0.0, c.file_name);
  };
  std::sort(curves.begin(), curves.end(),
            [&](const FatigueCurve& a, const FatigueCurve& b) { return key(a) < key(b); });
  return curves;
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
  std::vector<std::string> fatigue_names;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (results::matches_fatigue_pattern(name)) fatigue_names.push_back(name);
  }
  if (error) {
    run.messages.push_back(directory + ": cannot read the directory: " + error.message());
    return run;
  }
  const auto series = [&](std::string_view file) {
    return read_series(fs::path(directory) / file, file_label(directory, file));
  };
  run.psd = series(results::A_PSD_FILE);
  run.response = series(results::VRS_TXT_FILE);
  run.three_sigma = series(results::TSVRS_TXT_FILE);
  run.displacement = series(results::RD_VRS_TXT_FILE);
  run.fatigue = load_fatigue(directory, fatigue_names);
  const std::string report_label = file_label(directory, results::VRS_OUT_FILE);
  const results::FileText report =
      results::read_text_file(fs::path(directory) / results::VRS_OUT_FILE, report_label);
  if (report.text) {
    run.report = parse_report(*report.text, report_label);
  } else {
    run.report.messages.push_back(report.message + "; Q and overall acceleration not shown");
  }
  return run;
}

std::vector<std::string> run_messages(const Run& run) {
  std::vector<std::string> all = run.messages;
  const auto add = [&all](const std::vector<std::string>& more) {
    all.insert(all.end(), more.begin(), more.end());
  };
  add(run.psd.messages);
  add(run.response.messages);
  add(run.three_sigma.messages);
  add(run.displacement.messages);
  for (const FatigueCurve& curve : run.fatigue) add(curve.series.messages);
  add(run.report.messages);
  return all;
}

bool has_points(const Run& run) {
  const auto any = [](const Series& s) { return !s.points.empty(); };
  return any(run.psd) || any(run.response) || any(run.three_sigma) || any(run.displacement) ||
         std::any_of(run.fatigue.begin(), run.fatigue.end(),
                     [&](const FatigueCurve& c) { return any(c.series); });
}

}  // namespace kolmaren::plot
