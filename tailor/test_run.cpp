#include "tailor/test_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "output/result_writers.h"
#include "spectrum/sweep.h"

namespace kolmaren::tailor {

namespace fs = std::filesystem;

namespace {

std::string failure_text(const std::string& directory, const OutputFiles& files) {
  const FileFailure& f = files.first_failure;
  const char* step = f.step == FileFailure::Step::create ? "cannot create" : "cannot write";
  return (fs::path(directory) / f.file_name).string() + ": " + step + ": " +
         std::strerror(f.errno_value);
}

// The files of kolmaren's run sequence for the first exponent: every file.
bool write_first_run(OutputFiles& files, const TestRunFiles& run) {
  if (!open_output_files(files)) return false;
  write_breakpoint_files(files, *run.entered);
  write_damping_line(files, run.runs.front());
  if (!open_fatigue_file(files, run.runs.front())) return false;
  write_grid_file(files, run.analysis->grid);
  write_input_table(files, run.analysis->breakpoints, run.analysis->slopes);
  write_overall_line(files, run.analysis->overall);
  write_sweep_files(files, run.analysis->sweep);
  close_all(files);
  return !has_failed(files);
}

// Another exponent changes only the fatigue values: a second kolmaren run
// in the same directory rewrites the seven fixed files with the same text
// and adds its fatigue file. Of the sweep's files only that one is open.
bool write_fatigue_file(OutputFiles& files, const Analysis& analysis,
                        const AnalysisParameters& params) {
  if (!open_fatigue_file(files, params)) return false;
  auto sweep = std::make_unique<SweepResults>(analysis.sweep);
  for (int r = 0; r < sweep->rows; ++r)
    sweep->fatigue[r] = fatigue_value(sweep->response[r], sweep->fn[r], params);
  write_sweep_files(files, *sweep);
  close_all(files);
  return !has_failed(files);
}

std::string write_breakpoint_file(const fs::path& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return path.string() + ": cannot create: " + std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return path.string() + ": cannot write: " + std::strerror(errno);
  return "";
}

}  // namespace

std::string write_test_run(const TestRunFiles& run) {
  if (run.directory.size() >= static_cast<size_t>(FILE_NAME_CAPACITY))
    return run.directory + ": a directory name of more than 259 characters";
  std::error_code error;
  fs::create_directories(run.directory, error);
  if (error) return run.directory + ": cannot create: " + error.message();
  const std::string psd = write_breakpoint_file(fs::path(run.directory) / BREAKPOINT_FILE,
                                                run.breakpoint_file);
  if (!psd.empty()) return psd;
  for (size_t e = 0; e < run.runs.size(); ++e) {
    auto files = std::make_unique<OutputFiles>();
    std::snprintf(files->directory, sizeof files->directory, "%s", run.directory.c_str());
    const bool written = e == 0 ? write_first_run(*files, run)
                                : write_fatigue_file(*files, *run.analysis, run.runs[e]);
    if (!written) {
      const std::string failure = failure_text(run.directory, *files);
      close_all(*files);
      return failure;
    }
  }
  return "";
}

}  // namespace kolmaren::tailor
