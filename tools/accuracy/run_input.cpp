/*
 * Builds a RunInput through the shared run-directory loader. The loader's notes are always passed
 * on. A load failure or an a.psd problem becomes the problem text and returns early with no
 * breakpoints or rows. Only a run that loads with a usable PSD gets breakpoints, Q and rows.
 */
#include "tools/accuracy/run_input.h"

#include "results/run_directory.h"

namespace kolmaren::accuracy {

RunInput read_run_input(const std::string& directory, std::optional<double> q) {
  RunInput run;
  run.directory = directory;
  results::LoadOptions options;
  options.q = q;
  const results::LoadedRunDirectory loaded = results::load_run_directory(directory, options);
  run.notes = loaded.notes;
  if (!loaded.run) {
    run.problem = loaded.error;
    return run;
  }
  const results::RunDirectory& files = *loaded.run;
  if (!files.psd_problem.empty()) {
    // The problem names the PSD file by the run's own label for it, so the message points at the
    // file.
    run.problem = files.label(results::A_PSD_FILE) + ": " + files.psd_problem;
    return run;
  }
  run.breakpoints = files.psd;
  run.q = *files.q_value;
  // fn_hz and response_grms are read in parallel by the same index.
  for (std::size_t i = 0; i < files.fn_hz.size(); ++i) run.rows.push_back({files.fn_hz[i], files.response_grms[i]});
  return run;
}

}  // namespace kolmaren::accuracy
