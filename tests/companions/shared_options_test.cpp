// The options several companions share are refused in the same words, with
// the same status, by every program that takes them, and taken the same way
// when good: one table of options and values run against every program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace kolmaren {
namespace {

using test_support::ChildResult;
using test_support::TempDir;

constexpr int STOPPED = 2;

struct Program {
  const char* name;  // as it names itself on standard error
  const char* path;
};

const std::vector<Program>& programs() {
  static const std::vector<Program> all = [] {
    std::vector<Program> list = {{"kolmaren-compare", KOLMAREN_COMPARE_EXE},
                                 {"kolmaren-tailor", KOLMAREN_TAILOR_EXE},
                                 {"kolmaren-record", KOLMAREN_RECORD_EXE},
                                 {"kolmaren-accuracy", KOLMAREN_ACCURACY_EXE}};
    if (std::string(KOLMAREN_PLOT_EXE).empty()) return list;
    list.push_back({"kolmaren-plot", KOLMAREN_PLOT_EXE});
    return list;
  }();
  return all;
}

// One shared option: what its refusal says it needs, the programs that take
// it, values each of them must refuse and values each must take.
struct SharedOption {
  const char* name;
  const char* needs;
  std::vector<std::string> takers;
  std::vector<std::string> bad;
  std::vector<std::string> good;
  // Programs with an option of their own by that name, which is no refusal
  // of the shared one (kolmaren-record's --units also names its samples').
  std::vector<std::string> own = {};
};

const char* const Q_NEEDS = "a Q from 1 to 200";
const char* const DB_NEEDS = "a number of dB from -100 to 100";

// Seventeen exponents: one more than any program takes.
std::string exponents_up_to(int count) {
  std::string list = "1";
  for (int b = 2; b <= count; ++b) list += "," + std::to_string(b);
  return list;
}

const std::vector<SharedOption>& shared_options() {
  static const std::vector<SharedOption> table = {
      {"--q",
       Q_NEEDS,
       {"kolmaren-compare", "kolmaren-tailor", "kolmaren-record", "kolmaren-accuracy"},
       {"0", "0.999", "200.5", "500", "-10", "0x10", "nan", "inf", "1e400", "ten", "10 "},
       {"1", "200", "10", "2.5e1", "+50"}},
      {"--damping",
       "a damping ratio from 0.0025 to 0.5 (Q 1 to 200)",
       {"kolmaren-record"},
       {"0", "0.0024", "0.51", "1", "-0.05", "nan", "5%"},
       {"0.0025", "0.5", "0.05"}},
      {"--exponents",
       "at most 16 exponents, each above 0 and at most 30 and given once, separated by commas (4,6.4)",
       {"kolmaren-compare", "kolmaren-tailor", "kolmaren-record"},
       {"0", "-4", "4,", ",4", "4,,6.4", "4;6.4", "4,4", "4,6.4,4.0", "30.5", "1e400", exponents_up_to(17)},
       {"4", "4,6.4", "30", "6.4,4", exponents_up_to(16)}},
      {"--band",
       "LO:HI, two frequencies in Hz above 0 with LO below HI",
       {"kolmaren-compare", "kolmaren-tailor"},
       {"0:100", "-5:100", "100:100", "300:20", "100", ":100", "20:", "0x10:100", "20:inf", "20-200"},
       {"0.5:100", "20:2000", "1e-3:1e4"}},
      {"--margin",
       DB_NEEDS,
       {"kolmaren-compare", "kolmaren-tailor"},
       {"100.5", "-100.5", "nan", "0x1", "abc", "1e400", "3dB"},
       {"-100", "100", "0", "1.5", "-3"}},
      {"--overtest",
       DB_NEEDS,
       {"kolmaren-compare", "kolmaren-tailor"},
       {"100.5", "-100.5", "nan", "0x1", "abc", "1e400"},
       {"-100", "100", "6", "0"}},
      {"--life-factor",
       "a factor from 0.001 to 1000",
       {"kolmaren-compare", "kolmaren-tailor"},
       {"0", "0.0009", "1000.5", "-2", "nan", "1e400"},
       {"0.001", "1000", "2", "0.5"}},
      {"--field-duration",
       "a duration in seconds above 0",
       {"kolmaren-compare", "kolmaren-tailor"},
       {"0", "-1", "inf", "0x10", "1e400", "1h"},
       {"1e-3", "3600"}},
      {"--units",
       "g (G, inch) or si (m/s², m/s, mm)",
       {"kolmaren-compare", "kolmaren-tailor", "kolmaren-plot", "kolmaren-accuracy"},
       {"SI", "G", "mks", "m/s2", "si,g"},
       {"g", "si"},
       {"kolmaren-record"}},
  };
  return table;
}

// The options that name a file or a directory: nothing is refused but an
// empty name.
struct NameOption {
  const char* name;
  const char* needs;
  std::vector<std::string> takers;
};

const std::vector<NameOption>& name_options() {
  static const std::vector<NameOption> table = {
      {"--mission", "a mission file", {"kolmaren-compare", "kolmaren-tailor"}},
      {"--report", "a file name", {"kolmaren-compare", "kolmaren-tailor", "kolmaren-plot", "kolmaren-record"}},
      {"--out-dir", "a directory name", {"kolmaren-tailor", "kolmaren-record"}},
      {"-o", "a file name", {"kolmaren-compare", "kolmaren-plot"}},
  };
  return table;
}

bool takes(const std::vector<std::string>& takers, const Program& program) {
  for (const std::string& taker : takers) {
    if (taker == program.name) return true;
  }
  return false;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

ChildResult run(const Program& program, const std::vector<std::string>& args, const TempDir& dir) {
  return test_support::run_child({.program = program.path, .args = args, .directory = dir.path()});
}

// The refusal, as every program must give it.
void expect_refused(const Program& program, const std::vector<std::string>& args, const std::string& message,
                    const TempDir& dir) {
  const ChildResult result = run(program, args, dir);
  ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << ": " << result.err;
  EXPECT_EQ(result.status, STOPPED);
  EXPECT_EQ(first_line(result.err), std::string(program.name) + ": " + message);
  EXPECT_EQ(result.out, "");
}

TEST(SharedOptions, EveryProgramRefusesABadValueInTheSameWords) {
  const TempDir dir;
  for (const Program& program : programs()) {
    for (const SharedOption& option : shared_options()) {
      if (!takes(option.takers, program)) continue;
      for (const std::string& value : option.bad) {
        SCOPED_TRACE(std::string(program.name) + " " + option.name + " '" + value + "'");
        const std::string message = std::string(option.name) + " needs " + option.needs + ", not '" + value + "'";
        expect_refused(program, {option.name, value}, message, dir);
        // The same value glued on with '=' is the same value.
        expect_refused(program, {std::string(option.name) + "=" + value}, message, dir);
      }
    }
  }
}

TEST(SharedOptions, EveryProgramRefusesAMissingValueInTheSameWords) {
  const TempDir dir;
  for (const Program& program : programs()) {
    for (const SharedOption& option : shared_options()) {
      if (!takes(option.takers, program)) continue;
      SCOPED_TRACE(std::string(program.name) + " " + option.name);
      expect_refused(program, {option.name}, std::string(option.name) + " needs " + option.needs, dir);
    }
    for (const NameOption& option : name_options()) {
      if (!takes(option.takers, program)) continue;
      SCOPED_TRACE(std::string(program.name) + " " + option.name);
      const std::string message = std::string(option.name) + " needs " + option.needs;
      expect_refused(program, {option.name}, message, dir);
      expect_refused(program, {option.name, ""}, message, dir);
    }
  }
}

// A good value changes nothing about what the program says next: without
// its operands each stops at the same complaint as with no option at all.
TEST(SharedOptions, EveryProgramTakesAGoodValue) {
  const TempDir dir;
  for (const Program& program : programs()) {
    const ChildResult bare = run(program, {}, dir);
    ASSERT_TRUE(bare.exited) << program.name;
    for (const SharedOption& option : shared_options()) {
      if (!takes(option.takers, program)) continue;
      for (const std::string& value : option.good) {
        SCOPED_TRACE(std::string(program.name) + " " + option.name + " '" + value + "'");
        const ChildResult result = run(program, {option.name, value}, dir);
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << ": " << result.err;
        EXPECT_EQ(result.status, bare.status);
        EXPECT_EQ(first_line(result.err), first_line(bare.err));
      }
    }
  }
}

// A program that does not take an option says so, whatever its value.
TEST(SharedOptions, AProgramThatDoesNotTakeAnOptionCallsItUnknown) {
  const TempDir dir;
  for (const Program& program : programs()) {
    for (const SharedOption& option : shared_options()) {
      if (takes(option.takers, program) || takes(option.own, program)) continue;
      SCOPED_TRACE(std::string(program.name) + " " + option.name);
      expect_refused(program, {option.name, option.good.front()}, std::string("unknown option ") + option.name, dir);
    }
  }
}

}  // namespace
}  // namespace kolmaren
