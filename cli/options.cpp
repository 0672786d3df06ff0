/*
 * Turns a program's arguments into a CommandLine by expanding each OptionDeclaration, and its old
 * spellings, into Spelling entries that configure getopt_long, alongside the built-in -h, --help
 * and --version. A Parser copies the arguments, runs getopt_long over them once, maps each
 * returned code back to a Spelling and records it through CommandLine::set. Parsing stops with a
 * message at the first unknown, repeated, abbreviated or valueless option. Reads through
 * CommandLine throw logic_error for names never declared. The parse_ functions accept only plain
 * decimal numbers, optionally limited to positive values, a range or a comma-separated list.
 */
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace kolmaren::cli {
namespace {

// Codes getopt_long returns: 1 for an operand (optstring starts with '-'),
// ':' for a missing value, '?' for anything it does not know, and from
// FIRST_CODE on, the entry a long option matched.
constexpr int OPERAND = 1;
// Long options are coded from 256 on, past any character a short option returns, so subtracting
// this gives the Spelling's index.
constexpr int FIRST_CODE = 256;

// One spelling of an option, as getopt_long is told it.
struct Spelling {
  std::string text;       // "--out-dir", "-o"
  std::string canonical;  // the name the option is declared with
  bool takes_value;
  // What an error names after "needs" when the value is missing or empty.
  std::string value_needed;
  // Set for an old spelling; taking it adds a note naming the canonical one.
  bool old;
};

std::vector<Spelling> spellings_of(const std::vector<OptionDeclaration>& declared) {
  // Every program accepts these three; take() handles them by canonical name rather than through
  // the declared options.
  std::vector<Spelling> all = {{"-h", "--help", false, "", false},
                               {"--help", "--help", false, "", false},
                               {"--version", "--version", false, "", false}};
  for (const OptionDeclaration& declaration : declared) {
    all.push_back({declaration.name, declaration.name, declaration.takes_value, declaration.value_needed, false});
    for (const std::string& old : declaration.old_spellings) {
      all.push_back({old, declaration.name, declaration.takes_value, declaration.value_needed, true});
    }
  }
  return all;
}

// A dash and one non-dash character, as "-o"; any other text goes to getopt_long as a long name.
bool is_short(const std::string& text) { return text.size() == 2 && text[0] == '-' && text[1] != '-'; }

// The spelling a short option character stands for; -1 when none.
int short_index(const std::vector<Spelling>& spellings, int character) {
  for (size_t i = 0; i < spellings.size(); ++i) {
    if (is_short(spellings[i].text) && spellings[i].text[1] == character) return static_cast<int>(i);
  }
  return -1;
}

// The argument text as typed, up to any "=VALUE".
std::string option_text(const char* element) {
  const std::string text = element;
  // For "--out-dir=x" this gives "--out-dir"; with no '=', find returns npos and substr keeps the
  // whole text.
  return text.substr(0, text.find('='));
}

// getopt_long keeps its place in globals; this runs it once from the start
// over a copy of the arguments it may reorder.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, const std::vector<OptionDeclaration>& declared)
      : declared_(declared), spellings_(spellings_of(declared)), storage_(args) {
    // getopt_long starts reading at argv[1], so a program name is put in front of the arguments.
    storage_.insert(storage_.begin(), "program");
    // argv_ points into storage_'s strings; storage_ is not changed after this, so the pointers
    // stay valid.
    for (std::string& arg : storage_) argv_.push_back(arg.data());
    argv_.push_back(nullptr);
    // The leading '-' makes getopt_long return each operand in place as code 1; the ':' makes a
    // missing value come back as ':' rather than '?'.
    optstring_ = "-:";
    for (size_t i = 0; i < spellings_.size(); ++i) {
      const Spelling& s = spellings_[i];
      if (is_short(s.text)) {
        optstring_ += s.text[1];
        if (s.takes_value) optstring_ += ':';
      } else {
        // text + 2 skips the two dashes; the pointer stays valid because spellings_ is not changed
        // after construction.
        longopts_.push_back({s.text.c_str() + 2, s.takes_value ? required_argument : no_argument, nullptr,
                             FIRST_CODE + static_cast<int>(i)});
      }
    }
    longopts_.push_back({nullptr, 0, nullptr, 0});
  }

  ParsedCommandLine parse() {
    CommandLine line(declared_);
    // argc leaves out the trailing nullptr in argv_.
    const int argc = static_cast<int>(argv_.size()) - 1;
    optind = 0;  // glibc: start afresh
    opterr = 0;  // problems come back as values, not as getopt's own words
    for (;;) {
      const int code = getopt_long(argc, argv_.data(), optstring_.c_str(), longopts_.data(), nullptr);
      if (code == -1) break;
      if (code == OPERAND) {
        line.operands.emplace_back(optarg);
        continue;
      }
      if (code == ':') return {std::nullopt, missing_value()};
      if (code == '?') return {std::nullopt, unknown()};
      // A short option comes back as its own character and is found by scanning; a long one
      // carries its index above FIRST_CODE.
      const int index = code >= FIRST_CODE ? code - FIRST_CODE : short_index(spellings_, code);
      const Spelling& s = spellings_[static_cast<size_t>(index)];
      if (code >= FIRST_CODE && option_text(element_of(s)) != s.text) {
        // getopt_long takes any unambiguous beginning of a long name; a
        // program here takes each option only as it is spelled.
        return {std::nullopt, "unknown option " + option_text(element_of(s))};
      }
      if (std::string problem = take(line, s); !problem.empty()) return {std::nullopt, problem};
    }
    // With the leading '-' operands come back one by one, so only arguments after "--" remain here
    // from optind; they are operands too.
    for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv_[static_cast<size_t>(i)]);
    return {std::move(line), {}};
  }

 private:
  // The argument that held the long option just read: the one before its
  // value when the value came as an argument of its own.
  const char* element_of(const Spelling& s) const {
    const size_t last = static_cast<size_t>(optind) - 1;
    // optind has moved past the option and any separate value: for "--out-dir x" optarg equals
    // argv_[last], so the option sits at last - 1; for "--out-dir=x" optarg points inside
    // argv_[last], which is the option itself.
    if (s.takes_value && optarg == argv_[last]) return argv_[last - 1];
    return argv_[last];
  }

  std::string take(CommandLine& line, const Spelling& s) {
    // Help and version become flags rather than entries in given_: they are not declared, so
    // CommandLine::given would throw for them.
    if (s.canonical == "--help") {
      if (line.help) return "option " + s.text + " given twice";
      line.help = true;
      return {};
    }
    if (s.canonical == "--version") {
      if (line.version) return "option --version given twice";
      line.version = true;
      return {};
    }
    // Repeats are checked by canonical name, so an old and a new spelling of one option together
    // count as given twice.
    if (line.given(s.canonical)) return "option " + s.canonical + " given twice";
    std::string value = s.takes_value ? optarg : "";
    // An empty value, as from "--out-dir=", is refused like a missing one.
    if (s.takes_value && value.empty()) return s.text + " needs " + s.value_needed;
    if (s.old) line.notes.push_back(s.text + " is now spelled " + s.canonical + "; the old spelling still works");
    line.set(s.canonical, std::move(value));
    return {};
  }

  std::string missing_value() const {
    // For a long option getopt_long puts the option's code into optopt.
    if (optopt >= FIRST_CODE) {
      const Spelling& s = spellings_[static_cast<size_t>(optopt - FIRST_CODE)];
      return s.text + " needs " + s.value_needed;
    }
    const int index = short_index(spellings_, optopt);
    if (index < 0) return "an option needs a value";
    const Spelling& s = spellings_[static_cast<size_t>(index)];
    return s.text + " needs " + s.value_needed;
  }

  std::string unknown() const {
    if (optopt >= FIRST_CODE) {
      // A '?' with a long code in optopt means a value was attached, as in "--help=x", to an
      // option taking none.
      return spellings_[static_cast<size_t>(optopt - FIRST_CODE)].text + " takes no value";
    }
    if (optopt != 0) return std::string("unknown option -") + static_cast<char>(optopt);
    // optopt 0 means an unrecognised long option; optind has already moved past the argument that
    // held it.
    return "unknown option " + option_text(argv_[static_cast<size_t>(optind) - 1]);
  }

  // Only a reference: the declarations must outlive the Parser, which parse_command_line uses
  // within one call.
  const std::vector<OptionDeclaration>& declared_;
  std::vector<Spelling> spellings_;
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
  std::string optstring_;
  std::vector<option> longopts_;
};

}  // namespace

OptionDeclaration flag(std::string name, std::vector<std::string> old_spellings) {
  return {std::move(name), false, {}, std::move(old_spellings)};
}

OptionDeclaration with_value(std::string name, std::string value_needed, std::vector<std::string> old_spellings) {
  return {std::move(name), true, std::move(value_needed), std::move(old_spellings)};
}

// Only the names are kept, so that every read can be checked against them.
CommandLine::CommandLine(const std::vector<OptionDeclaration>& declared) {
  for (const OptionDeclaration& declaration : declared) declared_.push_back(declaration.name);
}

void CommandLine::check_declared(std::string_view name) const {
  if (std::find(declared_.begin(), declared_.end(), name) == declared_.end()) {
    // A read of an undeclared name is an error in the program itself, so it is thrown rather than
    // returned as a parse problem.
    throw std::logic_error("option " + std::string(name) + " is read but was never declared");
  }
}

bool CommandLine::given(std::string_view name) const {
  check_declared(name);
  // take() refuses repeats, so the first match is the only one.
  for (const auto& [option, value] : given_) {
    if (option == name) return true;
  }
  return false;
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
  check_declared(name);
  for (const auto& [option, value] : given_) {
    if (option == name) return value;
  }
  return std::nullopt;
}

void CommandLine::set(const std::string& name, std::string value) { given_.emplace_back(name, std::move(value)); }

ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const std::vector<OptionDeclaration>& declared) {
  return Parser(args, declared).parse();
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv, const std::vector<OptionDeclaration>& declared) {
  // argv[0] is left out; Parser puts a name of its own in front.
  return parse_command_line(std::vector<std::string>(argv + 1, argv + argc), declared);
}

// Accepts an optional sign, digits with an optional fraction and at least one digit in all, then
// an optional exponent with at least one digit: ".5" and "5." pass, "1e" and "e5" do not.
std::optional<double> parse_decimal(std::string_view text) {
  // The grammar is checked by hand so that from_chars' other forms (hex
  // digits after "0x" in strtod, "inf", "nan") never get through.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars takes no leading '+'.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow such as "1e999" is reported by from_chars as out of range and refused here.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parse_positive(std::string_view text) {
  const std::optional<double> value = parse_decimal(text);
  // parse_decimal never returns NaN, so this refuses values up to and including zero, "-0" among
  // them.
  if (!value || !(*value > 0.0)) return std::nullopt;
  return value;
}

std::optional<double> parse_within(std::string_view text, double low, double high) {
  const std::optional<double> value = parse_decimal(text);
  // Both bounds are inclusive: parse_within("1", 1, 2) gives 1.
  if (!value || !(*value >= low && *value <= high)) return std::nullopt;
  return value;
}

std::optional<std::vector<double>> parse_positive_list(std::string_view text) {
  std::vector<double> values;
  for (;;) {
    const size_t comma = text.find(',');
    // An empty piece, as in "1,,2" or a trailing comma, has no digits, so parse_decimal refuses it
    // and the whole list fails.
    const std::optional<double> value = parse_positive(text.substr(0, comma));
    if (!value) return std::nullopt;
    values.push_back(*value);
    if (comma == std::string_view::npos) return values;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace kolmaren::cli
