// Wall time of whole runs without a shell in between: runs programs with
// standard input from a file and standard output to /dev/null, and prints
// the least, the median and the mean time per run of each. A shell around
// each run (as hyperfine needs for "< file") costs about as much as a short
// run itself, so its correction would dominate the figure. Several programs
// take turns run by run, so that other work on the machine weighs on each
// of them alike.
//
//   kolmaren_run_timer RUNS INPUT PROGRAM [INPUT PROGRAM ...]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One run; false when the program could not be started or failed.
bool run_once(const char* input, const char* program) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int in = open(input, O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
      _exit(127);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

struct Timing {
  const char* input;
  const char* program;
  std::vector<double> ms;
};

void print(Timing& t) {
  std::sort(t.ms.begin(), t.ms.end());
  double sum = 0;
  for (double ms : t.ms) sum += ms;
  std::printf("min %.3f ms, median %.3f ms, mean %.3f ms over %zu runs\n", t.ms.front(),
              t.ms[t.ms.size() / 2], sum / static_cast<double>(t.ms.size()), t.ms.size());
}

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: kolmaren_run_timer RUNS INPUT PROGRAM [INPUT PROGRAM ...]\n");
    return EXIT_FAILURE;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Timing> timings;
  for (int i = 2; i + 1 < argc; i += 2) timings.push_back({argv[i], argv[i + 1], {}});
  for (int round = 0; round < runs; ++round) {
    for (Timing& t : timings) {
      const auto start = std::chrono::steady_clock::now();
      if (!run_once(t.input, t.program)) {
        std::fprintf(stderr, "kolmaren_run_timer: %s failed\n", t.program);
        return EXIT_FAILURE;
      }
      t.ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
  }
  for (Timing& t : timings) print(t);
  return EXIT_SUCCESS;
}
