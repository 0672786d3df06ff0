// The command line of every kolmaren program, read one way: getopt_long
// underneath, every option spelled out in full (no abbreviations), each given
// at most once, numbers in decimal only, and every problem returned as a
// value for main to tell once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaren::cli {

// One option a program takes; made with flag() or with_value().
struct OptionDeclaration {
  std::string name;                        // how it is spelled: "--duration", "-o"
  bool takes_value = false;
  std::string value_needed;                // what the refusal names: "-o needs a file name"
  std::vector<std::string> old_spellings;  // still accepted, with a note: {"-o", "--output"}
};

OptionDeclaration flag(std::string name, std::vector<std::string> old_spellings = {});
OptionDeclaration with_value(std::string name, std::string value_needed = "a value",
                      std::vector<std::string> old_spellings = {});

// What a command line gave: the options by their current name, the operands
// (everything that is not an option, and everything after "--") in order, and
// a note for every old spelling used.
//
// An option is asked for by its declaration, or by the name it is declared
// with; asking for a name that was not declared throws std::logic_error, so
// that a slip in a program ("--margn") fails its first run instead of never
// matching.
class CommandLine {
 public:
  explicit CommandLine(const std::vector<OptionDeclaration>& declared = {});

  bool help = false;     // -h, --help
  bool version = false;  // --version
  std::vector<std::string> operands;
  std::vector<std::string> notes;

  bool given(const OptionDeclaration& option) const { return given(option.name); }
  bool given(std::string_view name) const;
  // The value of an option that takes one; nullopt when it was not given.
  std::optional<std::string> value(const OptionDeclaration& option) const { return value(option.name); }
  std::optional<std::string> value(std::string_view name) const;

  void set(const std::string& name, std::string value);

 private:
  void check_declared(std::string_view name) const;

  std::vector<std::string> declared_;
  std::vector<std::pair<std::string, std::string>> given_;
};

struct ParsedCommandLine {
  std::optional<CommandLine> command_line;
  std::string error;  // one line, without the program's name
};

// Every program also takes -h/--help and --version; the declared name the rest.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const std::vector<OptionDeclaration>& declared);
// args are argv[1..argc-1].
ParsedCommandLine parse_command_line(int argc, const char* const* argv, const std::vector<OptionDeclaration>& declared);

// A number written in decimal: an optional sign, digits with at most one
// point, an optional exponent ("2.5", "-3", "1e-3"). Nothing else: no
// blanks, no hexadecimal, no "inf" or "nan", no value beyond double's range
// (1e400) or lost below its smallest (1e-400 is not 0).
std::optional<double> parse_decimal(std::string_view text);

// A decimal number above 0, within double's range; nullopt otherwise.
std::optional<double> parse_positive(std::string_view text);

// A decimal number from `low` to `high`, both included; nullopt otherwise.
std::optional<double> parse_within(std::string_view text, double low, double high);

// A comma-separated list of decimal numbers above 0 ("4,6.4"); nullopt
// when any item is not one or the list is empty.
std::optional<std::vector<double>> parse_positive_list(std::string_view text);

}  // namespace kolmaren::cli
