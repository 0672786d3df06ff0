// The one way tests run a program as a child process: chosen working
// directory, standard input from text, standard output and error captured,
// a time limit, and where the case needs it a user that file permissions
// apply to. A program that does not end in time is killed and counted as a
// hang.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kolmaren::test_support {

struct Child {
  std::string program;                   // path of the executable
  std::vector<std::string> args = {};    // after the program's name
  std::filesystem::path directory = {};  // working directory; empty: this one
  std::string input = {};                // all of standard input
  std::map<std::string, std::string> environment = {};  // added to this process's
  std::chrono::milliseconds limit = std::chrono::seconds(20);
  // Root reads and writes everything: run as the user nobody instead, so
  // that permissions apply. The program is opened before the user changes,
  // so it runs even where nobody could not reach it; only the working
  // directory must admit that user. Without root nothing changes.
  bool permissions_apply = false;
  // Runs in the child before the program starts (resource limits and the
  // like); returning false means the case cannot be set up here.
  std::function<bool()> setup = {};
  // Standard output to this file instead of being captured.
  std::filesystem::path output_path = {};
};

struct Ending {
  std::string not_set_up;  // why the case could not be set up; empty: it was
  bool timed_out = false;
  bool exited = false;     // ended by exit, not by a signal
  int status = -1;         // exit status when exited
  int signal = 0;          // the signal that ended it otherwise
};

struct ChildResult : Ending {
  std::string out;  // standard output, unless sent to output_path
  std::string err;  // standard error
};

// Runs the child to its end (or the time limit). Throws when the program
// cannot be started at all.
ChildResult run_child(const Child& child);

// A child whose standard streams the caller gives, e.g. a pseudo-terminal,
// and then talks to while it runs. Killed when the object goes.
class RunningChild {
 public:
  // With `terminal`, the child starts a session of its own and `in` becomes
  // its controlling terminal.
  RunningChild(const Child& child, int in, int out, int err, bool terminal = false);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // Waits for the end at most `limit`, calling `meanwhile` between looks.
  Ending wait(std::chrono::milliseconds limit, const std::function<void()>& meanwhile = {});
  void send_signal(int signal_number) const;

 private:
  pid_t pid_ = -1;
  std::string not_set_up_;
};

}  // namespace kolmaren::test_support
