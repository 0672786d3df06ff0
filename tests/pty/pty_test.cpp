// kolmaren at a real terminal: a pseudo-terminal answers the questions as
// they appear and then presses the exit key, or sends a signal while the
// program waits for it. The whole key press is taken (nothing of it is left
// for the shell), the line is ended after it, and the terminal's settings
// come back unchanged whichever way the wait ends. Every wait has a time
// limit, so a hang fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds STEP_LIMIT{15};

const char* const KEY_PROMPT = "\n Press any key to exit";

// The settings a program can change, compared field by field.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// SIGQUIT would leave a core file.
bool no_core_file() {
  const rlimit no_core{0, 0};
  return setrlimit(RLIMIT_CORE, &no_core) == 0;
}

// kolmaren on the slave side of a pseudo-terminal, in a directory of its
// own; standard output may go to a file instead.
class TerminalRun {
 public:
  TerminalRun() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~TerminalRun() {
    child_.reset();
    close(master_);
    close(slave_);
  }

  // The slave stays open here too, so that its settings can be read after
  // the program has ended.
  termios settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

  void start(const std::vector<std::string>& args = {}, const fs::path& output_file = {}) {
    int out = slave_;
    if (!output_file.empty()) {
      out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(out, 0);
    }
    child_ = std::make_unique<RunningChild>(
        Child{.program = KOLMAREN_BINARY, .args = args, .directory = dir_.path(),
              .setup = no_core_file},
        slave_, out, slave_, true);
    if (out != slave_) close(out);
  }

  // Reads the program's output until `text` appears after the text last
  // waited for; false when it does not within the step limit.
  bool wait_for(const std::string& text) {
    const auto deadline = Clock::now() + STEP_LIMIT;
    while (output_.find(text, seen_) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      read_some();
    }
    seen_ = output_.find(text, seen_) + text.size();
    return true;
  }

  void type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      std::abort();
  }

  // Answers every question of a keyboard run. The prompt for the exit key
  // is shown on the terminal unless standard output goes elsewhere.
  bool answer_dialogue(bool prompt_shown = true) {
    const std::pair<const char*, const char*> steps[] = {
        {"1=keyboard  2=file", "1\n"},
        {"How Many Breakpoints (minimum=2)?", "2\n"},
        {"Level(G^2/Hz)", "20 0.04\n2000 0.04\n"},
        {"Enter duration (sec)", "60\n"},
        {"1=4.0    2=6.4", "1\n"},
        {"1= damping ratio   2= Q", "1\n"},
        {"Enter damping ratio (typically 0.05) ", "0.05\n"},
    };
    for (const auto& [question, answer] : steps) {
      if (prompt_shown && !wait_for(question)) return false;
      type(answer);
    }
    return !prompt_shown || wait_for("Press any key to exit");
  }

  // The key is read without echo: once echo is off, a key typed cannot be
  // shown, so waiting for that state keeps the test free of a race.
  bool wait_for_key_wait() {
    const auto deadline = Clock::now() + STEP_LIMIT;
    while (settings().c_lflag & ECHO) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    read_some();
    seen_ = output_.size();
    return true;
  }

  Ending wait_for_end() {
    const Ending ending = child_->wait(STEP_LIMIT, [this] { read_some(); });
    read_some();
    return ending;
  }

  void send_signal(int signal_number) { child_->send_signal(signal_number); }

  // Typed bytes nobody read: what the shell would get next. The terminal
  // is switched to non-canonical reading, so that a part of a line counts.
  std::string unread_input() {
    termios raw = settings();
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &raw);
    std::string unread;
    char buffer[256];
    for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;)
      unread.append(buffer, static_cast<size_t>(n));
    return unread;
  }

  // Output after the last text waited for.
  std::string output_since_wait() const { return output_.substr(seen_); }
  const std::string& output() const { return output_; }
  fs::path at(const std::string& name) const { return dir_ / name; }

 private:
  void read_some() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<size_t>(n));
  }

  TempDir dir_;
  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<RunningChild> child_;
  std::string output_;
  size_t seen_ = 0;
};

// One key press of each kind ends the wait, unechoed; all its bytes are
// taken, and the terminal shows just the end of the line after the prompt
// (the terminal turns the newline into CR LF).
struct KeyCase {
  const char* name;
  std::string key;
};

// A mistake typed at the terminal is named there at once, on a line of its
// own even when the console had a line begun (the progress dots), and the
// exit status says the results cannot be trusted.
TEST(Terminal, TypedMistakeIsNamedOnALineOfItsOwn) {
  TerminalRun run;
  run.start();
  const std::pair<const char*, const char*> steps[] = {
      {"1=keyboard  2=file", "1\n"},
      {"How Many Breakpoints (minimum=2)?", "2\n"},
      {"Level(G^2/Hz)", "20 0.04\n2000 0.04\n"},
      {"Enter duration (sec)", "sixty\n"},
  };
  for (const auto& [question, answer] : steps) {
    ASSERT_TRUE(run.wait_for(question)) << run.output();
    run.type(answer);
  }
  ASSERT_TRUE(run.wait_for("sixty\r\nkolmaren: the duration (answer line 5): \"sixty\" is not a "
                           "number; it is taken as 0\r\n"))
      << run.output();
  ASSERT_TRUE(run.wait_for("calculating")) << run.output();
  ASSERT_TRUE(run.wait_for(".\r\nkolmaren: vrs.txt: 264 lines hold values that are not finite"))
      << run.output();
  ASSERT_TRUE(run.wait_for("Press any key to exit")) << run.output();
  ASSERT_TRUE(run.wait_for_key_wait());
  run.type("x");
  const Ending ending = run.wait_for_end();
  ASSERT_FALSE(ending.timed_out);
  EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal;
  EXPECT_EQ(1, ending.status);
}

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ExitKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ExitKey, EndsTheRunTakesTheWholeKeyAndEndsTheLine) {
  TerminalRun run;
  const termios before = run.settings();
  run.start();
  ASSERT_TRUE(run.answer_dialogue()) << run.output();
  ASSERT_TRUE(run.wait_for_key_wait()) << "echo never switched off";

  run.type(GetParam().key);
  const Ending ending = run.wait_for_end();
  ASSERT_FALSE(ending.timed_out) << "the key did not end the wait";
  EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal;
  EXPECT_EQ(0, ending.status);
  EXPECT_EQ("\r\n", run.output_since_wait()) << "the key was echoed or the line not ended";
  EXPECT_TRUE(same_settings(before, run.settings()));
  EXPECT_EQ("", run.unread_input()) << "left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitKey,
                         ::testing::Values(KeyCase{"letter", "x"},
                                           // With the terminal's signal keys off, Ctrl-C is one more key.
                                           KeyCase{"ctrl_c", "\x03"},
                                           KeyCase{"arrow_up", "\x1b[A"},
                                           KeyCase{"f5", "\x1b[15~"},
                                           KeyCase{"escape_alone", "\x1b"},
                                           KeyCase{"two_byte_character", "\xc3\xa9"}),
                         [](const ::testing::TestParamInfo<KeyCase>& row) {
                           return std::string(row.param.name);
                         });

// With the console sent to a file, the key is still awaited at the terminal,
// and the file ends with the prompt, byte for byte as without a terminal.
TEST(ExitKeyWithConsoleInAFile, AddsNothingToTheFile) {
  TerminalRun run;
  const TempDir elsewhere;
  const fs::path console = elsewhere / "console.txt";
  run.start({}, console);
  ASSERT_TRUE(run.answer_dialogue(false));
  ASSERT_TRUE(run.wait_for_key_wait()) << "echo never switched off";
  run.type("\x1b[B");
  const Ending ending = run.wait_for_end();
  ASSERT_FALSE(ending.timed_out);
  EXPECT_EQ(0, ending.status);
  EXPECT_TRUE(read_file(console).ends_with(KEY_PROMPT));
  EXPECT_EQ("", run.unread_input());
}

// A signal that ends the program while it waits for the key leaves the
// terminal as it found it, and the fatigue file complete.
class SignalAtTheKey : public ::testing::TestWithParam<int> {};

TEST_P(SignalAtTheKey, RestoresTheTerminal) {
  const int signal_number = GetParam();
  TerminalRun run;
  const termios before = run.settings();
  run.start();
  ASSERT_TRUE(run.answer_dialogue()) << run.output();
  ASSERT_TRUE(run.wait_for_key_wait());

  run.send_signal(signal_number);
  const Ending ending = run.wait_for_end();
  ASSERT_FALSE(ending.timed_out);
  EXPECT_EQ(signal_number, ending.signal) << "the program did not die of the signal";
  EXPECT_TRUE(same_settings(before, run.settings())) << "terminal left changed";
  EXPECT_EQ(264, count_lines(read_file(run.at("random_Q10_b4.txt"))));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheKey,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return std::string(sigabbrev_np(row.param));
                         });

// At a terminal, --help and --version answer and end at once: no question
// is asked, no key awaited, the terminal untouched.
struct OptionCase {
  const char* name;
  std::string option;
  std::string starts;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionAtTheTerminal : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionAtTheTerminal, AnswersWithoutTheDialogue) {
  TerminalRun run;
  const termios before = run.settings();
  run.start({GetParam().option});
  const Ending ending = run.wait_for_end();
  ASSERT_FALSE(ending.timed_out) << "waited for input: " << run.output();
  EXPECT_EQ(0, ending.status);
  EXPECT_TRUE(run.output().starts_with(GetParam().starts)) << run.output();
  EXPECT_EQ(std::string::npos, run.output().find("Select data input method"));
  EXPECT_TRUE(same_settings(before, run.settings()));
  EXPECT_TRUE(fs::is_empty(run.at(".")));
}

INSTANTIATE_TEST_SUITE_P(Options, OptionAtTheTerminal,
                         ::testing::Values(OptionCase{"help", "--help", "usage: kolmaren"},
                                           OptionCase{"version", "--version", "kolmaren 1."}),
                         [](const ::testing::TestParamInfo<OptionCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace kolmaren::test_support
