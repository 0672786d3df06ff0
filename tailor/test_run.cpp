#include "tailor/test_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cli/output_file.h"
#include "output/result_writers.h"
#include "results/file_names.h"
#include "results/text.h"
#include "spectrum/fatigue.h"
#include "spectrum/sweep.h"

namespace kolmaren::tailor {

namespace fs = std::filesystem;
namespace cli = kolmaren::cli;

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
  return finish_result_files(files);
}

// Another exponent changes only the fatigue values: a second kolmaren run
// in the same directory rewrites the seven fixed files with the same text
// and adds its fatigue file. Of the sweep's files only that one is open.
bool write_fatigue_file(OutputFiles& files, const Analysis& analysis,
                        const AnalysisParameters& params) {
  if (!open_fatigue_file(files, params)) return false;
  auto sweep = std::make_unique<SweepResults>(analysis.sweep);
  for (int r = 0; r < sweep->rows; ++r)
    sweep->fatigue[r] = spectrum::fatigue_value(sweep->fn[r], params.duration, params.fatigue_exponent, sweep->response[r]);
  write_sweep_files(files, *sweep);
  return finish_result_files(files);
}

// Whether an entry of an earlier directory in the test's place goes with the
// new run: anything but a result file (a picture drawn there stays; a
// fatigue file of the earlier run would pass for one of this run's).
bool carried_over(const std::string& name) {
  return name != BREAKPOINT_FILE && !results::is_result_file_name(name);
}

// Writes every file of the run into `directory`; "" or why not, naming the
// file by its place in `shown`.
std::string write_files(const TestRunFiles& run, const fs::path& directory, const std::string& shown) {
  if (directory.string().size() >= static_cast<size_t>(FILE_NAME_CAPACITY))
    return run.directory + ": a directory name of more than 259 characters";
  if (const std::string psd = cli::write_file_atomically(directory / BREAKPOINT_FILE, run.breakpoint_file);
      !psd.empty()) {
    return (fs::path(shown) / BREAKPOINT_FILE).string() + ": cannot write: " + psd.substr(psd.rfind(": ") + 2);
  }
  for (size_t e = 0; e < run.runs.size(); ++e) {
    auto files = std::make_unique<OutputFiles>();
    std::snprintf(files->directory, sizeof files->directory, "%s", directory.c_str());
    const bool written = e == 0 ? write_first_run(*files, run)
                                : write_fatigue_file(*files, *run.analysis, run.runs[e]);
    if (!written) {
      const std::string failure = failure_text(shown, *files);
      close_all(*files);
      return failure;
    }
  }
  return "";
}

}  // namespace

std::string overflow_problem(const TestRunFiles& run) {
  const SweepResults& sweep = run.analysis->sweep;
  for (const AnalysisParameters& params : run.runs) {
    for (int r = 0; r < sweep.rows; ++r) {
      if (!std::isfinite(spectrum::fatigue_value(sweep.fn[r], params.duration, params.fatigue_exponent, sweep.response[r]))) {
        return results::formatted("a test of %g s has fatigue values beyond the largest number (exponent %g at %.2f Hz); "
                                  "give a shorter --duration",
                                  params.duration, params.fatigue_exponent, sweep.fn[r]);
      }
    }
  }
  return "";
}

std::string write_test_run(const TestRunFiles& run) {
  if (std::string overflow = overflow_problem(run); !overflow.empty()) return overflow;
  cli::OutputDirectory out(run.directory);
  if (!out.error().empty()) return out.error();
  if (std::string failure = write_files(run, out.path(), run.directory); !failure.empty()) return failure;
  return out.commit(carried_over);
}

}  // namespace kolmaren::tailor
