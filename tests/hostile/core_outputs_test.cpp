// kolmaren's inputs and outputs meeting each other and things that are not
// files, end to end: a PSD that is one of the run's own result files, a
// FIFO where the PSD or a result file is named, an earlier result beside
// the new one. A run that cannot write safely stops with status 2 before a
// result file changes, and leaves its directory exactly as it was; a run
// that can replaces its eight files and nothing else.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

namespace fs = std::filesystem;

const std::string PSD = "20 0.04\n2000 0.04\n";
// 60 s, exponent 4, Q 10, in the dialogue's answers and as options.
const std::string PARAMETERS = "60\n1\n2\n10\n";
const std::vector<std::string> OPTIONS = {"--duration", "60", "--exponent", "4", "--q", "10"};
const std::vector<std::string> RESULT_NAMES = {"a.int",      "a.psd",   "random_Q10_b4.txt", "rd_vrs.txt",
                                               "tsvrs.txt", "vrs.in", "vrs.out",           "vrs.txt"};

std::vector<std::string> option_run(const std::string& psd, const std::string& out_dir) {
  std::vector<std::string> args = {"--psd", psd};
  args.insert(args.end(), OPTIONS.begin(), OPTIONS.end());
  if (!out_dir.empty()) args.insert(args.end(), {"--out-dir", out_dir});
  return args;
}

// A complete earlier result in `folder`, every file's text unlike what
// the run writes; and a file of the other exponent, which the run's
// fatigue file is not.
void write_earlier_result(const fs::path& folder) {
  for (const std::string& name : RESULT_NAMES) write_file(folder / name, "earlier " + name + "\n");
  write_file(folder / "random_Q10_b6p4.txt", "earlier, of exponent 6.4\n");
}

void make_fifo(const fs::path& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0644)) << path; }

// What kolmaren writes for PSD and the parameters, in a directory of its own.
std::map<std::string, std::string> reference_result() {
  const TempDir work;
  write_file(work / "in.psd", PSD);
  const ChildResult run = run_child(
      {.program = KOLMAREN_BINARY, .args = option_run("in.psd", "out"), .directory = work.path()});
  EXPECT_EQ(0, run.status) << run.err;
  std::map<std::string, std::string> files;
  for (const std::string& name : RESULT_NAMES) files[name] = read_file(work / "out" / name);
  return files;
}

enum class Ends {
  refused,  // status 2; the directory exactly as it was
  written,  // the eight files of the reference run in `out_dir`, nothing else changed
};

struct CoreCase {
  std::string name;
  std::function<void(const fs::path&)> prepare;
  std::vector<std::string> args;  // the option run; empty: the dialogue
  std::string answers;            // standard input
  int status;
  // Standard error line by line: what each holds after "kolmaren: ".
  std::vector<std::string> errors;
  Ends ends;
  std::string out_dir = {};  // where a written run's files go; empty: the working directory
};

std::vector<CoreCase> core_cases() {
  const auto earlier_in_k = [](const fs::path& work) {
    write_file(work / "in.psd", PSD);
    write_earlier_result(work / "K");
  };
  const auto earlier_here = [](const fs::path& work) {
    write_file(work / "in.psd", PSD);
    write_earlier_result(work);
  };
  return {
      // The PSD read is one of the files the run would replace.
      {"psd_is_vrs_txt_of_the_out_dir",
       [](const fs::path& work) {
         write_earlier_result(work / "K");
         write_file(work / "K" / "vrs.txt", PSD);
       },
       option_run("K/vrs.txt", "K"), "", 2, {"K/vrs.txt"}, Ends::refused},
      {"psd_is_the_fatigue_file_of_this_run",
       [](const fs::path& work) {
         write_earlier_result(work / "K");
         write_file(work / "K" / "random_Q10_b4.txt", PSD);
       },
       option_run("K/random_Q10_b4.txt", "K"), "", 2, {"K/random_Q10_b4.txt"}, Ends::refused},
      {"psd_linked_as_vrs_in",
       [](const fs::path& work) {
         write_file(work / "in.psd", PSD);
         fs::create_directory(work / "K");
         fs::create_hard_link(work / "in.psd", work / "K" / "vrs.in");
       },
       option_run("in.psd", "K"), "", 2, {"K/vrs.in"}, Ends::refused},
      {"psd_is_a_psd_of_the_working_directory",
       [](const fs::path& work) {
         write_earlier_result(work);
         write_file(work / "a.psd", PSD);
       },
       option_run("a.psd", ""), "", 2, {"a.psd"}, Ends::refused},
      // Typed at the prompt: read whole before any result file is started,
      // it would still be replaced; the run stops instead.
      {"typed_psd_is_vrs_txt",
       [](const fs::path& work) {
         write_earlier_result(work);
         write_file(work / "vrs.txt", PSD);
       },
       {}, "2\nvrs.txt\n" + PARAMETERS, 2,
       {"cannot create vrs.txt: it is the input file this run reads", "the run was stopped"},
       Ends::refused},
      // The fatigue file is named after the questions, so the run stops there.
      {"typed_psd_is_the_fatigue_file_of_this_run",
       [](const fs::path& work) {
         write_earlier_result(work);
         write_file(work / "random_Q10_b4.txt", PSD);
       },
       {}, "2\nrandom_Q10_b4.txt\n" + PARAMETERS, 2,
       {"cannot create random_Q10_b4.txt: it is the input file this run reads", "the run was stopped"},
       Ends::refused},
      // A FIFO is never opened for reading or writing: nothing waits.
      {"psd_is_a_fifo", [](const fs::path& work) { make_fifo(work / "in.fifo"); },
       option_run("in.fifo", "K"), "", 2, {"--psd in.fifo: cannot open: it is a FIFO, not a regular file"},
       Ends::refused},
      {"typed_psd_is_a_fifo_then_a_file",
       [](const fs::path& work) {
         write_file(work / "in.psd", PSD);
         make_fifo(work / "in.fifo");
       },
       {}, "2\nin.fifo\n2\nin.psd\n" + PARAMETERS, 1,
       {"cannot open the input file \"in.fifo\": it is a FIFO, not a regular file"}, Ends::written},
      {"fifo_in_the_place_of_vrs_out",
       [](const fs::path& work) {
         write_file(work / "in.psd", PSD);
         fs::create_directory(work / "K");
         make_fifo(work / "K" / "vrs.out");
       },
       option_run("in.psd", "K"), "", 2, {"K/vrs.out"}, Ends::refused},
      {"fifo_in_the_place_of_the_fatigue_file",
       [](const fs::path& work) {
         write_earlier_result(work / "K");
         fs::remove(work / "K" / "random_Q10_b4.txt");
         make_fifo(work / "K" / "random_Q10_b4.txt");
         write_file(work / "in.psd", PSD);
       },
       option_run("in.psd", "K"), "", 2, {"K/random_Q10_b4.txt"}, Ends::refused},
      // Written over an earlier result: the eight replaced, the other
      // exponent's fatigue file and the PSD beside them left alone.
      {"over_an_earlier_result_in_out_dir", earlier_in_k, option_run("in.psd", "K"), "", 0, {},
       Ends::written, "K"},
      {"over_an_earlier_result_typed", earlier_here, {}, "2\nin.psd\n" + PARAMETERS, 0, {}, Ends::written},
      {"psd_beside_the_results_it_is_not",
       [](const fs::path& work) {
         write_earlier_result(work / "K");
         write_file(work / "K" / "in.psd", PSD);
       },
       option_run("K/in.psd", "K"), "", 0, {}, Ends::written, "K"},
  };
}

void PrintTo(const CoreCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

class CoreOutputs : public ::testing::TestWithParam<CoreCase> {};

TEST_P(CoreOutputs, NoResultFileReplacesAnInputOrSomethingNotAFile) {
  const CoreCase& c = GetParam();
  const TempDir work;
  c.prepare(work.path());
  std::map<std::string, std::string> before = snapshot(work.path());

  const ChildResult run = run_child(
      {.program = KOLMAREN_BINARY, .args = c.args, .directory = work.path(), .input = c.answers});
  ASSERT_FALSE(run.timed_out) << "no end within the time limit";
  ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(c.status, run.status);
  const std::vector<std::string> said = lines_of(run.err);
  ASSERT_EQ(c.errors.size(), said.size()) << run.err;
  for (size_t i = 0; i < said.size(); ++i) {
    EXPECT_TRUE(said[i].starts_with("kolmaren: ")) << said[i];
    EXPECT_NE(std::string::npos, said[i].find(c.errors[i])) << said[i] << "\nexpected: " << c.errors[i];
  }

  std::map<std::string, std::string> after = snapshot(work.path());
  if (c.ends == Ends::refused) {
    EXPECT_EQ(before, after) << "the directory changed";
    if (!c.args.empty()) {
      EXPECT_EQ("", run.out) << "an option run refused shows nothing";
    }
    return;
  }
  const fs::path out = work.path() / c.out_dir;
  for (const auto& [name, text] : reference_result()) {
    EXPECT_EQ(text, read_file(out / name)) << name;
    const std::string key = (fs::path(c.out_dir) / name).lexically_normal().string();
    before.erase(key);
    after.erase(key);
  }
  EXPECT_EQ(before, after) << "something beside the eight result files changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreOutputs, ::testing::ValuesIn(core_cases()),
                         [](const ::testing::TestParamInfo<CoreCase>& row) { return row.param.name; });

// A signal at a question, after the result files are started and before
// they are complete: the run ends by that signal as it always did, and the
// directory is as it was, with no temporary file.
class SignalAtAQuestion : public ::testing::TestWithParam<int> {};

// Entries whose name starts with a dot: the run's temporary files.
size_t hidden_entries(const fs::path& dir) {
  size_t count = 0;
  for (const std::string& name : listing(dir)) count += name.starts_with(".") ? 1 : 0;
  return count;
}

TEST_P(SignalAtAQuestion, LeavesTheDirectoryAsItWas) {
  const int signal_number = GetParam();
  const TempDir work;
  write_file(work / "in.psd", PSD);
  write_earlier_result(work.path());
  const std::map<std::string, std::string> before = snapshot(work.path());

  int in[2];
  int out[2];
  ASSERT_EQ(0, pipe(in));
  ASSERT_EQ(0, pipe(out));
  // The answers up to the duration question, and the input kept open.
  const std::string answers = "2\nin.psd\n";
  ASSERT_EQ(static_cast<ssize_t>(answers.size()), write(in[1], answers.data(), answers.size()));
  Ending ending;
  {
    RunningChild child({.program = KOLMAREN_BINARY, .directory = work.path()}, in[0], out[1], out[1]);
    close(in[0]);
    close(out[1]);
    // The seven fixed files are started before the questions.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hidden_entries(work.path()) < 7 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(7u, hidden_entries(work.path())) << "the files were not started";
    child.send_signal(signal_number);
    ending = child.wait(std::chrono::seconds(10));
  }
  close(in[1]);
  close(out[0]);
  ASSERT_FALSE(ending.timed_out);
  EXPECT_FALSE(ending.exited);
  EXPECT_EQ(signal_number, ending.signal);
  EXPECT_EQ(before, snapshot(work.path())) << "the directory changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtAQuestion, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& row) { return std::string(sigabbrev_np(row.param)); });

}  // namespace
}  // namespace kolmaren::test_support
