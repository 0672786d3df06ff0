// kolmaren's command line, from a script: --help and --version answer on
// standard output with status 0 and ask nothing; anything else is a wrong
// command line, told on standard error with the usage, status 2, and no
// file is written. Standard input holds a whole run's answers, so a
// dialogue that started by mistake would show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

const char* const USAGE =
    "usage: kolmaren [-h | --help | --version] < answers\n"
    "       kolmaren --psd FILE --duration S --exponent 4|6.4 (--damping RATIO | --q Q)\n"
    "                [--out-dir DIR]\n";
const char* const ANSWERS = "1\n2\n20 0.04\n2000 0.04\n60\n1\n1\n0.05\n";

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out_starts;  // standard output starts with this
  std::string err;         // standard error, exactly
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, AnswersWithoutADialogue) {
  const CommandLineCase& c = GetParam();
  const TempDir work;
  const ChildResult outcome = run_child(
      {.program = KOLMAREN_BINARY, .args = c.args, .directory = work.path(), .input = ANSWERS});
  ASSERT_FALSE(outcome.timed_out);
  ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(c.status, outcome.status);
  EXPECT_TRUE(outcome.out.starts_with(c.out_starts)) << outcome.out;
  if (c.status != 0) {
    EXPECT_EQ("", outcome.out);
  }
  EXPECT_EQ(c.err, outcome.err);
  EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"help", {"--help"}, 0, std::string(USAGE) + "Acceleration vibration", ""},
        CommandLineCase{"version", {"--version"}, 0, "kolmaren 1.1\n", ""},
        CommandLineCase{"unknown_option", {"--verbose"}, 2, "",
                        std::string("kolmaren: unknown option --verbose\n") + USAGE},
        CommandLineCase{"short_help", {"-h"}, 0, USAGE, ""},
        CommandLineCase{"a_file_name", {"answers.txt"}, 2, "",
                        std::string("kolmaren: unknown argument: answers.txt\n") + USAGE},
        CommandLineCase{"help_with_more", {"--help", "x"}, 2, "",
                        std::string("kolmaren: --help comes alone\n") + USAGE}),
    [](const ::testing::TestParamInfo<CommandLineCase>& row) {
      return std::string(row.param.name);
    });

}  // namespace
}  // namespace kolmaren::test_support
