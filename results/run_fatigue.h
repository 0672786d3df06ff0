// The fatigue spectrum files in a run directory that belong to the run, and
// those that do not. kolmaren names the file from Q and the exponent, so a
// directory keeps the files of earlier runs made with another Q or exponent
// beside the current one; their rows do not fit the current vrs.txt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "results/file_names.h"
#include "results/run_values.h"
#include "results/two_columns.h"
#include "results/vrs_out.h"

namespace kolmaren::results {

struct RunFatigueFile {
  std::string file_name;  // e.g. random_Q10_b4.txt
  FatigueName name;
  TwoColumns rows;
  DurationFit fit;  // consistent, or no_usable_row when no row tells
  std::filesystem::file_time_type written;
};

struct RunFatigueFiles {
  std::vector<RunFatigueFile> files;  // one per exponent, 4 before 6.4
  std::vector<std::string> notes;     // each file left out and why, by name
  std::string error;                  // the directory itself could not be read
};

// The files of the directory that match random_Q*_b*.txt and belong to the
// run whose vrs.txt rows and vrs.out damping are given. Left out, each with
// a note: every file when vrs.txt has no rows to check them by, a name
// without kolmaren's Q and exponent, a file that cannot be
// read, a Q in the name that the damping rules out, rows that imply no one
// duration or list other natural frequencies, a duration other than the
// newest file's, and of two files for one exponent the older. `label` turns
// a file name into the name messages use.
RunFatigueFiles run_fatigue_files(const std::filesystem::path& directory, const TwoColumns& vrs,
                                  const ReportField& damping,
                                  std::string (*label)(const std::filesystem::path& directory,
                                                       const std::string& file));

// The whole part of Q that the run's fatigue files name; they agree, as the
// files of one run.
std::optional<long> named_q_whole(const RunFatigueFiles& files);

}  // namespace kolmaren::results
