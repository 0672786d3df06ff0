// Real kolmaren runs in temporary directories, for tests that need a run's
// result files as kolmaren writes them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kolmaren::accuracy::testing {

// A fresh directory under the system's temporary directory, removed with
// its contents by the destructor.
class RunDir {
 public:
  RunDir();
  ~RunDir();
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunAnswers {
  std::string breakpoints;  // the input file's text
  int q = 10;               // typed as Q
  double duration_s = 60.0;
  int fatigue_choice = 1;   // 1: exponent 4.0, 2: 6.4
};

// Runs kolmaren in `dir` with these answers; true when it ended normally.
bool run_kolmaren(const std::filesystem::path& dir, const RunAnswers& answers);

struct ProgramOutput {
  int status = -1;  // exit status; -1 when it did not exit
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `dir`, stdin empty, stdout and stderr kept.
ProgramOutput run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& dir);

}  // namespace kolmaren::accuracy::testing
