#include "tools/accuracy/tests/kolmaren_runs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kolmaren::accuracy::testing {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

std::string read(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program in `dir` with stdin, stdout and stderr on these files.
int run_redirected(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
                   const fs::path& in, const fs::path& out, const fs::path& err) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in_fd = ::open(in.c_str(), O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

RunDir::RunDir() {
  std::string pattern = (fs::temp_directory_path() / "kolmaren-accuracy-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

RunDir::~RunDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

bool run_kolmaren(const fs::path& dir, const RunAnswers& answers) {
  write(dir / "profile.psd", answers.breakpoints);
  char text[128];
  std::snprintf(text, sizeof text, "2\nprofile.psd\n%g\n%d\n2\n%d\n", answers.duration_s, answers.fatigue_choice,
                answers.q);
  const RunDir scratch;
  write(scratch.path() / "answers", text);
  return run_redirected(KOLMAREN_BINARY, {}, dir, scratch.path() / "answers", "/dev/null",
                        scratch.path() / "err") == 0;
}

ProgramOutput run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
  const RunDir scratch;
  write(scratch.path() / "in", "");
  ProgramOutput output;
  output.status = run_redirected(program, args, dir, scratch.path() / "in", scratch.path() / "out",
                                 scratch.path() / "err");
  output.out = read(scratch.path() / "out");
  output.err = read(scratch.path() / "err");
  return output;
}

}  // namespace kolmaren::accuracy::testing
