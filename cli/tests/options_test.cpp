// The command line every program reads: what is taken, what is refused and
// with which words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "cli/options.h"

namespace kolmaren::cli {
namespace {

// Covers each kind of declaration: a value with the default description (its refusal reads
// "--duration needs a value"), a flag, a short option whose description enters its refusal, and an
// option with two old spellings.
const std::vector<OptionDeclaration> DECLARED = {
    with_value("--duration"),
    flag("--summary"),
    with_value("-o", "a file name"),
    with_value("--out-dir", "a directory name", {"-d", "--output"}),
};

ParsedCommandLine parse(const std::vector<std::string>& args) { return parse_command_line(args, DECLARED); }

TEST(Options, ValuesInEveryFormGetoptKnowsAndOperandsInOrder) {
  // Short value attached (-opage), --name=value, operands between options kept in order, and after
  // "--" every word is an operand, "--summary" and "-" included; a given flag reads as the empty
  // value.
  const ParsedCommandLine parsed =
      parse({"field", "--duration", "120", "-opage", "test", "--out-dir=run", "--summary", "--", "--summary", "-"});
  ASSERT_TRUE(parsed.command_line) << parsed.error;
  const CommandLine& line = *parsed.command_line;
  EXPECT_EQ(line.value("--duration"), "120");
  EXPECT_EQ(line.value("-o"), "page");
  EXPECT_EQ(line.value("--out-dir"), "run");
  EXPECT_TRUE(line.given("--summary"));
  EXPECT_EQ(line.value("--summary"), "");
  EXPECT_FALSE(line.help);
  EXPECT_EQ(line.operands, (std::vector<std::string>{"field", "test", "--summary", "-"}));
  EXPECT_TRUE(line.notes.empty());
}

TEST(Options, OperandsStayInPlaceEvenWhenTheEnvironmentAsksForPosixOrder) {
  // With POSIXLY_CORRECT, plain getopt would stop at the first operand and
  // take "--duration" for a directory name.
  ::setenv("POSIXLY_CORRECT", "1", 1);
  // unsetenv runs before any ASSERT, so a failing assertion returning early cannot leave
  // POSIXLY_CORRECT set for later tests.
  const ParsedCommandLine parsed = parse({"field", "--duration", "5"});
  ::unsetenv("POSIXLY_CORRECT");
  ASSERT_TRUE(parsed.command_line) << parsed.error;
  EXPECT_EQ(parsed.command_line->value("--duration"), "5");
  EXPECT_EQ(parsed.command_line->operands, std::vector<std::string>{"field"});
}

TEST(Options, HelpAndVersion) {
  for (const char* help : {"-h", "--help"}) {
    const ParsedCommandLine parsed = parse({help});
    ASSERT_TRUE(parsed.command_line);
    EXPECT_TRUE(parsed.command_line->help);
  }
  const ParsedCommandLine parsed = parse({"--version"});
  ASSERT_TRUE(parsed.command_line);
  EXPECT_TRUE(parsed.command_line->version);
}

TEST(Options, AnOldSpellingWorksWithANote) {
  // Separate and attached forms of each old spelling; each gives the value under the new name and
  // exactly one note naming the spelling used.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"-d", "run"}, "-d"}, {{"--output", "run"}, "--output"}, {{"-drun"}, "-d"}, {{"--output=run"}, "--output"}};
  for (const auto& [args, spelling] : cases) {
    const ParsedCommandLine parsed = parse(args);
    ASSERT_TRUE(parsed.command_line) << parsed.error;
    EXPECT_EQ(parsed.command_line->value("--out-dir"), "run");
    ASSERT_EQ(parsed.command_line->notes.size(), 1u);
    EXPECT_EQ(parsed.command_line->notes[0], std::string(spelling) + " is now spelled --out-dir; the old spelling still works");
  }
}

TEST(Options, WrongCommandLinesAreRefusedWithTheirReason) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Unlike getopt_long, prefixes such as --dur or --out are not taken; an empty value counts as
  // missing; repetition is refused under any spelling, and the refusal names the declared name,
  // --out-dir even when -d came second.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=3"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--dur", "5"}, "unknown option --dur"},  // no abbreviations
      {{"--dur=5"}, "unknown option --dur"},
      {{"--out", "x"}, "unknown option --out"},
      {{"--duration"}, "--duration needs a value"},
      {{"-o"}, "-o needs a file name"},
      {{"--output"}, "--output needs a directory name"},
      {{"-o", ""}, "-o needs a file name"},
      {{"--out-dir="}, "--out-dir needs a directory name"},
      {{"--summary=yes"}, "--summary takes no value"},
      {{"--duration", "1", "--duration", "2"}, "option --duration given twice"},
      {{"--summary", "--summary"}, "option --summary given twice"},
      {{"--out-dir", "a", "-d", "b"}, "option --out-dir given twice"},
      {{"--version", "--version"}, "option --version given twice"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = parse(c.args);
    // Failures are labelled by the first argument only, which several rows share.
    EXPECT_FALSE(parsed.command_line) << c.args[0];
    EXPECT_EQ(parsed.error, c.error) << c.args[0];
  }
}

// getopt keeps state between calls; the refused parse stops partway through its list, and the next
// must still start from its own first word, leaving only "c" as operand.
TEST(Options, OneParseDoesNotLeakIntoTheNext) {
  ASSERT_FALSE(parse({"a", "--bogus", "b"}).command_line);
  const ParsedCommandLine parsed = parse({"c", "--summary"});
  ASSERT_TRUE(parsed.command_line) << parsed.error;
  EXPECT_EQ(parsed.command_line->operands, std::vector<std::string>{"c"});
}

TEST(Decimal, OnlyDecimalNumbersWithinRange) {
  // Accepted: signs, a leading or trailing point, either case of e, leading zeros, and 1e308,
  // which is still finite.
  const std::pair<const char*, double> taken[] = {{"2.5", 2.5},   {"-3", -3.0},  {"+4", 4.0},  {"1e-3", 0.001},
                                                  {".5", 0.5},    {"5.", 5.0},   {"0", 0.0},   {"1E+2", 100.0},
                                                  {"007", 7.0},   {"1e308", 1e308}};
  for (const auto& [text, value] : taken) {
    const std::optional<double> parsed = parse_decimal(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, value) << text;
  }
  // Refused: empty text, hex and hex-float forms, inf and nan, surrounding spaces, incomplete
  // exponents, comma decimals, and values beyond double range either way, 1e-400 included rather
  // than rounded to zero.
  for (const char* text : {"", "0x10", "0x1p3", "inf", "-inf", "nan", "infinity", " 1", "1 ", "1e", "e5", ".", "-",
                           "1e400", "-1e400", "1e-400", "--1", "1,5", "1.2.3", "12a", "+-1"}) {
    EXPECT_FALSE(parse_decimal(text)) << text;
  }
}

TEST(Decimal, PositiveNumbersAndLists) {
  EXPECT_EQ(parse_positive("0.1"), 0.1);
  EXPECT_FALSE(parse_positive("0"));
  EXPECT_FALSE(parse_positive("-2"));
  // parse_within includes both ends, 1 and 200 here, and refuses nan, which no comparison places
  // inside the range.
  EXPECT_EQ(parse_within("1", 1.0, 200.0), 1.0);
  EXPECT_EQ(parse_within("200", 1.0, 200.0), 200.0);
  EXPECT_FALSE(parse_within("0.99", 1.0, 200.0));
  EXPECT_FALSE(parse_within("200.5", 1.0, 200.0));
  EXPECT_FALSE(parse_within("nan", 1.0, 200.0));
  EXPECT_EQ(parse_positive_list("4,6.4"), (std::vector<double>{4.0, 6.4}));
  EXPECT_EQ(parse_positive_list("8"), std::vector<double>{8.0});
  // A list needs one positive number per comma-separated item: an empty item, another separator, a
  // zero or a nan anywhere refuses the whole list.
  for (const char* text : {"", ",", "4,", ",4", "4,,6", "4;6", "4,0", "4,nan"}) {
    EXPECT_FALSE(parse_positive_list(text)) << text;
  }
}

}  // namespace
}  // namespace kolmaren::cli
