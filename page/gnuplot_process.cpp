#include "page/gnuplot_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace kolmaren::page {
namespace {

// Restores SIGPIPE when writing is over: a gnuplot that stops reading must
// give us EPIPE to report, not end this program.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() { sigaction_ok_ = ::sigaction(SIGPIPE, &ignore(), &saved_) == 0; }
  ~IgnoreSigpipe() {
    if (sigaction_ok_) ::sigaction(SIGPIPE, &saved_, nullptr);
  }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  static const struct sigaction& ignore() {
    static struct sigaction action = [] {
      struct sigaction a {};
      a.sa_handler = SIG_IGN;
      sigemptyset(&a.sa_mask);
      return a;
    }();
    return action;
  }
  struct sigaction saved_ {};
  bool sigaction_ok_ = false;
};

using Clock = std::chrono::steady_clock;

// The first descriptor the child finds its outputs at: 0 to 2 are its
// standard streams.
constexpr int FIRST_OUTPUT_FD = 3;
// Where the outputs wait in this process while the child's descriptors are
// arranged, above every descriptor they are moved to.
constexpr int PARKED_OUTPUT_FD = 64;
// How often a running gnuplot is looked at once its script is written.
constexpr std::chrono::milliseconds LOOK_EVERY{10};
// The longest limit KOLMAREN_GNUPLOT_TIMEOUT_S may set: a day.
constexpr int LONGEST_TIME_LIMIT_S = 86400;

// Copies of `outputs` at PARKED_OUTPUT_FD and above, closed on exec; the
// child gets them at their places by dup2, which cannot then overwrite one
// not yet moved. Empty with errno set when a copy cannot be made.
class ParkedOutputs {
 public:
  explicit ParkedOutputs(const std::vector<int>& outputs) {
    for (int fd : outputs) {
      const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, PARKED_OUTPUT_FD);
      if (copy < 0) {
        ok_ = false;
        return;
      }
      fds_.push_back(copy);
    }
  }
  ~ParkedOutputs() {
    for (int fd : fds_) ::close(fd);
  }
  ParkedOutputs(const ParkedOutputs&) = delete;
  ParkedOutputs& operator=(const ParkedOutputs&) = delete;

  bool ok() const { return ok_; }
  const std::vector<int>& fds() const { return fds_; }

 private:
  std::vector<int> fds_;
  bool ok_ = true;
};

// Starts `program` reading from `stdin_fd`, with `outputs` at the places
// gnuplot_output_name() names, in a process group of its own (so that a
// time limit can end everything it started); the child gets SIGPIPE back
// at its default. Returns the pid, or -1 with errno set.
pid_t spawn_reading(const std::string& program, int stdin_fd, const std::vector<int>& outputs) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  // gnuplot writes a plot to its standard output when it cannot open the
  // output file: never let that reach the user's terminal.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Its own messages (warnings, errors in its terms) are not for the user:
  // a failure is told once, by the program that ran it.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    posix_spawn_file_actions_adddup2(&actions, outputs[i], FIRST_OUTPUT_FD + static_cast<int>(i));
  }
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return pid;
}

// poll's timeout: at most LONGEST_TIME_LIMIT_S in milliseconds, well within an int.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Writes all of `text` to the non-blocking `fd` by `deadline`. Returns 0,
// ETIMEDOUT when the reader did not take it in time, or the errno of the
// write that failed.
int write_all(int fd, const std::string& text, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote >= 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return errno;
    if (Clock::now() >= deadline) return ETIMEDOUT;
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, milliseconds_until(deadline)) < 0 && errno != EINTR) return errno;
  }
  return 0;
}

// Waits for `pid` to end by `deadline`. False when it is still running then.
bool wait_until(pid_t pid, Clock::time_point deadline, int& status, int& error) {
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return true;
    if (ended < 0 && errno != EINTR) {
      error = errno;
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(LOOK_EVERY, deadline - Clock::now()));
  }
}

// Ends the child's whole process group (a script wrapping gnuplot and what
// it started) and reaps the child.
void stop(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string describe_exit(const std::string& program, int status) {
  if (WIFEXITED(status)) {
    return program + " failed with exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return program + " was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return program + " stopped unexpectedly";
}

}  // namespace

std::string gnuplot_program() {
  if (const char* chosen = std::getenv("KOLMAREN_GNUPLOT"); chosen != nullptr && *chosen != '\0') {
    return chosen;
  }
  return KOLMAREN_GNUPLOT_PATH;
}

int gnuplot_time_limit_s() {
  const char* chosen = std::getenv("KOLMAREN_GNUPLOT_TIMEOUT_S");
  if (chosen == nullptr || *chosen == '\0') return GNUPLOT_TIME_LIMIT_S;
  const std::string_view text(chosen);
  int seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  const bool whole = error == std::errc() && end == text.data() + text.size();
  return whole && seconds >= 1 && seconds <= LONGEST_TIME_LIMIT_S ? seconds : GNUPLOT_TIME_LIMIT_S;
}

std::string gnuplot_output_name(std::size_t n) { return "/dev/fd/" + std::to_string(FIRST_OUTPUT_FD + n); }

std::string run_gnuplot(const std::string& program, const std::string& script, const std::vector<int>& outputs) {
  const int limit_s = gnuplot_time_limit_s();
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limit_s);
  const ParkedOutputs parked(outputs);
  if (!parked.ok()) return std::string("cannot pass the picture files to gnuplot: ") + std::strerror(errno);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return std::string("cannot make a pipe to gnuplot: ") + std::strerror(errno);
  }
  const IgnoreSigpipe ignore_sigpipe;
  const pid_t pid = spawn_reading(program, pipe_fds[0], parked.fds());
  const int spawn_error = errno;
  ::close(pipe_fds[0]);
  if (pid < 0) {
    ::close(pipe_fds[1]);
    return "cannot run " + program + ": " + std::strerror(spawn_error);
  }
  // Not blocking: a gnuplot that stops reading must not hold this program
  // past the time limit.
  ::fcntl(pipe_fds[1], F_SETFL, ::fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
  const int write_error = write_all(pipe_fds[1], script, deadline);
  ::close(pipe_fds[1]);
  int status = 0;
  int wait_error = 0;
  if (write_error == ETIMEDOUT || !wait_until(pid, deadline, status, wait_error)) {
    stop(pid);
    return program + " did not finish within " + std::to_string(limit_s) +
           " s and was stopped (KOLMAREN_GNUPLOT_TIMEOUT_S sets another limit)";
  }
  if (wait_error != 0) return "lost track of " + program + ": " + std::strerror(wait_error);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (write_error == 0) return {};
    return program + " stopped reading the script: " + std::strerror(write_error);
  }
  return describe_exit(program, status);
}

}  // namespace kolmaren::page
