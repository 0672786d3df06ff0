// Golden runs of the whole program: each folder of tests/e2e/cases holds the
// console answers (answers.txt), any breakpoint file the run opens, and in
// expected/ the exact console text (console.txt) and every result file the
// run writes. A case whose grid is the same as another case's holds the
// other's name in sweep_files_from: its a.int, vrs.txt, tsvrs.txt,
// rd_vrs.txt and fatigue file are pinned there once and compared from there. The real binary runs in a fresh temporary directory with the
// answers on standard input; console text and files must match byte for
// byte, and no result file beyond the expected ones may appear.
//
// The expected text belongs to one toolchain: g++ 12 with glibc 2.36
// (Debian 12). The C library decides the last digits of log10 and pow and
// the sign shown for nan ("-nan"), so another C library can change a few
// characters without the program being wrong. The expected files come from
// an independent model of the program (tests/oracle/make_goldens.py), checked
// against this binary when they were written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using kolmaren::test_support::Child;
using kolmaren::test_support::ChildResult;
using kolmaren::test_support::read_file;
using kolmaren::test_support::run_child;
using kolmaren::test_support::TempDir;

// A clean run has status 0 and says nothing on standard error; a run of
// faulty input has status 1 and names each problem there (the words listed
// must appear), while its console text and files stay as they were.
struct GoldenCase {
  const char* name;
  const char* covers;
  int status = 0;
  std::vector<const char*> stderr_words = {};
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// One row per folder under cases/.
const GoldenCase kCases[] = {
    {"keyboard_flat_ratio", "flat 20-2000 Hz, damping ratio 0.05, exponent 4.0"},
    {"keyboard_four_point_q10_b6p4", "four breakpoints, Q 10 typed, exponent 6.4"},
    {"keyboard_flat_20_200_60s", "flat 20-200 Hz on one line, 60 s"},
    {"file_four_point_q93", "file entry, Q 93 comes back below 93: random_Q92_b4.txt"},
    {"failed_file_then_good", "missing file, then a CRLF file; duration 0", 1,
     {"cannot open the input file \"missing.txt\": No such file or directory",
      "the duration 0 s"}},
    {"keyboard_descending_negative", "descending and negative values draw warnings", 1,
     {"breakpoint 3 (50 Hz) is not above breakpoint 2 (100 Hz)", "frequency -10 Hz",
      "level -0.04", "vrs.txt: 264 lines", "zero or negative level (breakpoint 5)"}},
    {"keyboard_zero_hz_first", "first breakpoint 0 Hz raised to the floor", 1,
     {"breakpoint 1 has the frequency 0 Hz"}},
    {"keyboard_single_breakpoint", "count 1: input error, one breakpoint, empty grid", 1,
     {"only 1 breakpoint", "random_Q10_b4.txt: 264 lines", "an empty grid"}},
    {"keyboard_count_zero", "count 0: no breakpoints at all, empty grid", 1,
     {"no breakpoints", "an empty grid"}},
    {"keyboard_empty_grid", "10 and 10.5 Hz: grid count 0, nan fatigue", 1,
     {"random_Q10_b4.txt: 264 lines", "the first at 5.000000 Hz", "an empty grid"}},
    {"keyboard_damping_zero_5hz", "damping 0 with a breakpoint at 5 Hz: inf and nan", 1,
     {"the damping ratio 0", "vrs.txt: 1 line", "zero damping at a grid frequency (5 Hz)"}},
    {"file_odd_count_heading", "odd count of numbers, reading ends at a text line", 1,
     {"the input method (answer line 1): 3 is not one of the choices",
      "\"odd.txt\" line 3: reading stopped at \"End\" after 3 pairs",
      "line 2 holds three numbers"}},
    {"file_heading_first", "file starting with a heading: no breakpoints, empty grid", 1,
     {"\"headed.txt\" line 1: reading stopped at \"Freq(Hz)\" after 0 pairs", "a heading?",
      "no breakpoints"}},
};

const fs::path kCaseRoot = fs::path(KOLMAREN_SOURCE_DIR) / "tests" / "e2e" / "cases";
const char* const SWEEP_FILES_FROM = "sweep_files_from";

// Result files that do not depend on the grid alone: every case pins its own.
bool is_own_file(const std::string& name) {
  return name == "console.txt" || name == "a.psd" || name == "vrs.in" || name == "vrs.out";
}

// Tabs, carriage returns and other control bytes made visible in a message.
std::string visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (true) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Empty when equal; else the first differing line, both versions shown.
std::string first_difference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  const auto want = split_lines(expected);
  const auto got = split_lines(actual);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<no line>";
    const std::string g = i < got.size() ? got[i] : "<no line>";
    if (w != g) {
      std::ostringstream msg;
      msg << "line " << i + 1 << "\n  expected: [" << visible(w) << "]\n  actual:   ["
          << visible(g) << "]";
      return msg.str();
    }
  }
  return "same lines, different bytes";
}

// The breakpoint files of a case: everything beside answers.txt and expected/.
std::vector<fs::path> input_files(const fs::path& case_dir) {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(case_dir)) {
    const fs::path name = entry.path().filename();
    if (entry.is_regular_file() && name != "answers.txt" && name != SWEEP_FILES_FROM) {
      inputs.push_back(entry.path());
    }
  }
  return inputs;
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, ConsoleAndResultFilesMatchByteForByte) {
  SCOPED_TRACE(GetParam().covers);
  const fs::path case_dir = kCaseRoot / GetParam().name;
  const fs::path expected_dir = case_dir / "expected";
  ASSERT_TRUE(fs::is_regular_file(case_dir / "answers.txt")) << case_dir;
  ASSERT_TRUE(fs::is_regular_file(expected_dir / "console.txt")) << expected_dir;

  const TempDir work_dir;
  std::set<std::string> inputs;
  for (const auto& input : input_files(case_dir)) {
    fs::copy_file(input, work_dir / input.filename());
    inputs.insert(input.filename().string());
  }

  const ChildResult outcome = run_child({.program = KOLMAREN_BINARY,
                                     .directory = work_dir.path(),
                                     .input = read_file(case_dir / "answers.txt")});
  ASSERT_FALSE(outcome.timed_out) << "no end within the time limit";
  ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(GetParam().status, outcome.status) << "stderr: " << outcome.err;
  if (GetParam().stderr_words.empty()) {
    EXPECT_EQ("", outcome.err);
  }
  for (const char* words : GetParam().stderr_words)
    EXPECT_NE(std::string::npos, outcome.err.find(words))
        << "stderr lacks: " << words << "\n" << outcome.err;

  const std::string console_diff =
      first_difference(read_file(expected_dir / "console.txt"), outcome.out);
  EXPECT_TRUE(console_diff.empty()) << "console text differs at " << console_diff;

  // This case's own expected files, and the grid's files of the case named
  // in sweep_files_from.
  std::vector<fs::path> expected_paths;
  for (const auto& entry : fs::directory_iterator(expected_dir)) {
    if (entry.path().filename() != "console.txt") expected_paths.push_back(entry.path());
  }
  if (fs::exists(case_dir / SWEEP_FILES_FROM)) {
    std::string other = read_file(case_dir / SWEEP_FILES_FROM);
    other.erase(other.find_last_not_of("\n") + 1);
    for (const auto& entry : fs::directory_iterator(kCaseRoot / other / "expected")) {
      const std::string name = entry.path().filename().string();
      if (is_own_file(name)) continue;
      EXPECT_FALSE(fs::exists(expected_dir / name)) << name << " is pinned twice";
      expected_paths.push_back(entry.path());
    }
  }

  std::set<std::string> expected_files;
  for (const fs::path& path : expected_paths) {
    const std::string name = path.filename().string();
    expected_files.insert(name);
    const fs::path produced = work_dir / name;
    if (!fs::is_regular_file(produced)) {
      ADD_FAILURE() << name << " was not written";
      continue;
    }
    const std::string diff = first_difference(read_file(path), read_file(produced));
    EXPECT_TRUE(diff.empty()) << name << " differs at " << diff;
  }

  for (const auto& entry : fs::directory_iterator(work_dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(inputs.count(name) || expected_files.count(name))
        << "unexpected file written: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& row) {
                           return std::string(row.param.name);
                         });

// A case folder that is not in the table would never run.
TEST(GoldenCases, EveryCaseFolderIsInTheTable) {
  std::set<std::string> listed;
  for (const auto& c : kCases) listed.insert(c.name);
  for (const auto& entry : fs::directory_iterator(kCaseRoot)) {
    if (entry.is_directory()) {
      EXPECT_TRUE(listed.count(entry.path().filename().string()))
          << entry.path().filename() << " is not listed in kCases";
    }
  }
}

}  // namespace
