/*
 * Starts a program as a forked child with the streams, working directory, set-up hook and
 * environment given, and reports how it ended. The constructor forks, and the child reports any
 * failure before exec through a close-on-exec pipe, so the parent reading end of file means exec
 * succeeded. Directory and exec failures throw, while a failed set-up or user change is kept and
 * handed back by wait as not_set_up. wait polls until the child ends or the limit passes, and the
 * destructor kills a child never waited for; run_child wires files as the three streams and reads
 * them back afterward.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

// The parent's environment, copied by merged_environment into the child's.
extern char** environ;

namespace kolmaren::test_support {

namespace {

// The user that owns nothing here.
constexpr uid_t NOBODY = 65534;

// What the child reports through a close-on-exec pipe when it fails before
// the program starts; a pipe closed without a report means it started.
struct StartFailure {
  // Sent as raw bytes through the pipe; both ends understand the layout because the child is a
  // fork of the same program.
  enum class Kind : int { setup, user, directory, exec } kind;
  int errno_value;
};

// Keeps each inherited entry whose name (the text before the first '=') is not in extra, then
// appends extra's pairs, so extra wins: PATH in extra replaces the inherited PATH. An entry with
// no '=' is compared whole.
std::vector<std::string> merged_environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!extra.contains(text.substr(0, text.find('=')))) merged.push_back(text);
  }
  for (const auto& [name, value] : extra) merged.push_back(name + "=" + value);
  return merged;
}

// The pointers point into strings, which must outlive the list and not be resized while it is
// used; the trailing null ends the list as execve requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (std::string& s : strings) list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

// Runs only in the forked child: errno is taken before write can change it, and _exit skips atexit
// handlers and stdio flushing, which would repeat the parent's buffered output.
[[noreturn]] void fail_start(int report, StartFailure::Kind kind) {
  const StartFailure failure{kind, errno};
  [[maybe_unused]] const ssize_t written = write(report, &failure, sizeof failure);
  _exit(127);
}

// Groups are dropped first because after setuid the process can no longer change them; the last
// check confirms the effective user really changed.
bool become_nobody() {
  return setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0 &&
         geteuid() == NOBODY;
}

std::string describe(const StartFailure& failure, const std::string& program) {
  const std::string reason = std::strerror(failure.errno_value);
  switch (failure.kind) {
    case StartFailure::Kind::setup: return "the case's set-up is not possible here";
    case StartFailure::Kind::user: return "cannot become the user nobody: " + reason;
    case StartFailure::Kind::directory: return "cannot enter the working directory: " + reason;
    case StartFailure::Kind::exec: return "cannot run " + program + ": " + reason;
  }
  return "";
}

}  // namespace

// The argument and environment arrays are built before fork, so the child only calls system
// functions between fork and exec.
RunningChild::RunningChild(const Child& child, int in, int out, int err, bool terminal) {
  std::vector<std::string> argv_strings{child.program};
  argv_strings.insert(argv_strings.end(), child.args.begin(), child.args.end());
  std::vector<std::string> env_strings = merged_environment(child.environment);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  // Only root can change user; otherwise permissions_apply has no effect.
  const bool change_user = child.permissions_apply && geteuid() == 0;
  // Opened while every directory on the way can still be entered.
  const int program_fd = change_user ? open(child.program.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (change_user && program_fd < 0)
    throw std::runtime_error("cannot open " + child.program + ": " + std::strerror(errno));
  // Close-on-exec: a successful exec closes the child's write end, so the parent's read sees end
  // of file.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(report[0]);
    if (terminal) {
      // A new session has no controlling terminal, so TIOCSCTTY can then make `in` the child's
      // controlling terminal.
      setsid();
      ioctl(in, TIOCSCTTY, 0);
    }
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (!child.directory.empty() && chdir(child.directory.c_str()) != 0)
      fail_start(report[1], StartFailure::Kind::directory);
    if (child.setup && !child.setup()) fail_start(report[1], StartFailure::Kind::setup);
    if (change_user) {
      if (!become_nobody()) fail_start(report[1], StartFailure::Kind::user);
      fexecve(program_fd, argv.data(), envp.data());
    } else {
      execve(child.program.c_str(), argv.data(), envp.data());
    }
    // Reached only when exec returned, that is, failed.
    fail_start(report[1], StartFailure::Kind::exec);
  }
  // The parent must close its copy of the write end, or the read below would never see end of
  // file.
  close(report[1]);
  if (program_fd >= 0) close(program_fd);

  StartFailure failure{};
  ssize_t got = 0;
  // Retries a read interrupted by a signal; any other short read is taken as a started program.
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got != static_cast<ssize_t>(sizeof failure)) return;  // the program runs
  // Reaps the child, which has already called _exit(127).
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  const std::string why = describe(failure, child.program);
  // Directory and exec failures throw; a failed set-up or user change leaves pid_ at -1 and the
  // reason for wait to return.
  if (failure.kind == StartFailure::Kind::exec || failure.kind == StartFailure::Kind::directory)
    throw std::runtime_error(why);
  not_set_up_ = why;
}

// Kills and reaps a child still running, so no process outlives the object.
RunningChild::~RunningChild() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void RunningChild::send_signal(int signal_number) const {
  if (pid_ > 0) kill(pid_, signal_number);
}

// pid_ of -1 means never started (reason in not_set_up_) or already waited for; a second wait
// returns an Ending with empty not_set_up, exited false and status -1.
Ending RunningChild::wait(std::chrono::milliseconds limit,
                          const std::function<void()>& meanwhile) {
  Ending ending;
  if (pid_ <= 0) {
    ending.not_set_up = not_set_up_;
    return ending;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int wait_status = 0;
  // Polls without blocking, running meanwhile or sleeping 2 ms between looks; past the deadline
  // the child is killed with SIGKILL and reaped, so wait_status still gets filled and signal
  // reports SIGKILL.
  while (waitpid(pid_, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &wait_status, 0);
      ending.timed_out = true;
      break;
    }
    if (meanwhile) {
      meanwhile();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  pid_ = -1;
  ending.exited = WIFEXITED(wait_status);
  ending.status = ending.exited ? WEXITSTATUS(wait_status) : -1;
  ending.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  return ending;
}

ChildResult run_child(const Child& child) {
  // Standard streams go through files: a child that writes much cannot
  // block on a full pipe while nobody reads it.
  const TempDir streams;
  const std::filesystem::path in_path = streams / "stdin";
  const std::filesystem::path out_path =
      child.output_path.empty() ? streams / "stdout" : child.output_path;
  const std::filesystem::path err_path = streams / "stderr";
  write_file(in_path, child.input);

  const int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the child's streams");
  ChildResult result;
  {
    // The child has ended once wait returns, so this object's destructor does nothing more before
    // the descriptors close.
    RunningChild running(child, in, out, err);
    // Assigns only the Ending part of result, leaving out and err for the reads below.
    static_cast<Ending&>(result) = running.wait(child.limit);
  }
  close(in);
  close(out);
  close(err);
  if (child.output_path.empty()) result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace kolmaren::test_support
