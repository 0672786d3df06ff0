/*
 * Reads the run options from a parsed command line into RunOptions, turns them into the text
 * answers that the dialogue's parameter questions will read, and checks, before any file is
 * written, that the PSD opens and every result path can be used. read_run_options validates each
 * option and keeps numbers as typed; parameter_answers lays them out one per line;
 * prepare_option_run opens the PSD, makes the output directory and checks each destination, and it
 * fills files.directory and files.input only when every check passes.
 */
#include "app/option_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "cli/output_file.h"
#include "cli/shared_options.h"
#include "dialogue/breakpoint_entry.h"
#include "output/formats.h"
#include "spectrum/analysis.h"

namespace kolmaren {

namespace fs = std::filesystem;

namespace {

// These names are used both to declare the options and to look them up on the parsed line.
constexpr const char* PSD = "--psd";
constexpr const char* DURATION = "--duration";
constexpr const char* EXPONENT = "--exponent";
constexpr const char* DAMPING = "--damping";
constexpr const char* Q = "--q";
constexpr const char* OUT_DIR = "--out-dir";

// The two fatigue exponents the analysis offers.
constexpr double EXPONENT_4 = 4.0;
// An exponent is accepted only when its parsed value equals one of these two exactly.
constexpr double EXPONENT_6P4 = 6.4;

}  // namespace

std::vector<cli::OptionDeclaration> run_options_declared() {
  return {cli::with_value(PSD, "a file name"),        cli::with_value(DURATION, "a number of seconds"),
          cli::with_value(EXPONENT, "4 or 6.4"),      cli::with_value(DAMPING, "a damping ratio"),
          cli::with_value(Q, "a number"),             cli::with_value(OUT_DIR, "a directory name"),
          cli::shared::UNITS.declaration};
}

namespace {

// A number option's text, kept as typed once it is a decimal number.
std::optional<std::string> decimal_text(const cli::CommandLine& line, const char* name,
                                        std::string& error) {
  const std::optional<std::string> text = line.value(name);
  if (!text) {
    error = "missing " + std::string(name);
    return std::nullopt;
  }
  // On success the text is returned as typed rather than as the parsed number, e.g. 0.050 stays
  // 0.050 for the dialogue to read.
  if (!cli::parse_decimal(*text)) {
    error = std::string(name) + " needs a decimal number, not " + *text;
    return std::nullopt;
  }
  return text;
}

}  // namespace

RunRequest read_run_options(const cli::CommandLine& line) {
  // Any one of these seven names, --units included, makes this an option run; when none is given
  // the dialogue runs.
  const std::string names[] = {PSD, DURATION, EXPONENT, DAMPING, Q, OUT_DIR, cli::shared::UNITS.declaration.name};
  bool any = false;
  for (const std::string& name : names) any = any || line.given(name);
  // An empty RunRequest (no options, no error) is what read_command_line tells apart from a
  // refusal.
  if (!any) return {};
  if (!line.operands.empty()) return {std::nullopt, "unexpected argument " + line.operands.front()};
  if (!line.given(PSD)) return {std::nullopt, "missing --psd"};
  // The checks run in this order, so only the first problem is reported, e.g. --q without --psd
  // reports missing --psd.
  if (line.given(DAMPING) && line.given(Q))
    return {std::nullopt, "--damping and --q both give the damping: give one of them"};
  if (!line.given(DAMPING) && !line.given(Q)) return {std::nullopt, "missing --damping or --q"};
  RunOptions options;
  options.psd = *line.value(PSD);
  options.out_dir = line.value(OUT_DIR).value_or("");
  if (Expected<void> units = cli::take_into(line, cli::shared::UNITS, options.units); !units) {
    return {std::nullopt, units.reason()};
  }
  std::string error;
  const auto duration = decimal_text(line, DURATION, error);
  if (!duration) return {std::nullopt, error};
  options.duration = *duration;
  const auto exponent = decimal_text(line, EXPONENT, error);
  if (!exponent) return {std::nullopt, error};
  // decimal_text keeps only the text, so the exponent is parsed again here to compare it.
  const double b = *cli::parse_decimal(*exponent);
  if (b != EXPONENT_4 && b != EXPONENT_6P4)
    return {std::nullopt, "--exponent is 4 or 6.4, not " + *exponent};
  options.fatigue_choice = b == EXPONENT_4 ? FATIGUE_CHOICE_EXPONENT_4 : FATIGUE_CHOICE_EXPONENT_6P4;
  // The damping questions read either a ratio or a Q, so the option given chooses both the text
  // and the menu answer.
  const char* damping_name = line.given(DAMPING) ? DAMPING : Q;
  const auto damping = decimal_text(line, damping_name, error);
  if (!damping) return {std::nullopt, error};
  options.damping = *damping;
  options.damping_format = line.given(DAMPING) ? DAMPING_RATIO_FORMAT : Q_FORMAT;
  return {options, {}};
}

// Example: --duration 60, --exponent 6.4 and --q 10 give "60\n2\n2\n10\n".
std::string parameter_answers(const RunOptions& options) {
  return options.duration + "\n" + std::to_string(options.fatigue_choice) + "\n" +
         std::to_string(options.damping_format) + "\n" + options.damping + "\n";
}

namespace {

// Creates the output directory when it is missing and checks that result
// files can be created in it.
std::optional<std::string> make_output_directory(const std::string& dir) {
  const std::string name = dir == "." ? "the current directory" : "--out-dir " + dir;
  std::error_code error;
  // After creation, is_directory checks that what stands at dir is a directory, and then access
  // tests write and search permission with the real user and group IDs.
  fs::create_directories(dir, error);
  if (error) return name + ": cannot create: " + error.message();
  if (!fs::is_directory(dir, error)) return name + ": not a directory";
  if (access(dir.c_str(), W_OK | X_OK) != 0)
    return name + ": cannot create files in it: " + std::strerror(errno);
  return std::nullopt;
}

// The eight names the run will write: the fatigue file's from the damping
// and exponent given, as the parameter questions will set them.
std::vector<std::string> result_names(const RunOptions& options) {
  // params starts zeroed and is filled as the parameter questions will set it; value_or(0.0) only
  // applies if the text, already checked by read_run_options, fails to parse.
  AnalysisParameters params{};
  set_fatigue_choice(params, options.fatigue_choice);
  set_damping(params, options.damping_format, cli::parse_decimal(options.damping).value_or(0.0));
  char fatigue[FILE_NAME_CAPACITY];
  fatigue_file_name(params.q, params.fatigue_exponent, params.fatigue_choice, fatigue);
  // The fixed names come first and the fatigue file's name is appended last.
  std::vector<std::string> names(std::begin(FIXED_RESULT_NAMES), std::end(FIXED_RESULT_NAMES));
  names.emplace_back(fatigue);
  return names;
}

// A result file's place that holds the PSD read, a folder, a FIFO or a
// device stops the run before anything is written. The same check is made
// again as each file is started (open_result_file).
std::optional<std::string> destination_problem(const RunOptions& options) {
  for (const std::string& name : result_names(options)) {
    const std::string path = options.out_dir.empty() ? name : options.out_dir + "/" + name;
    // Each path gets two checks, the cli output guard against the PSD and then the
    // result-destination check; the first refusal ends the loop.
    if (std::string guard = cli::check_output_path(path, cli::OutputKind::file, {options.psd}); !guard.empty())
      return guard;
    FileFailure refusal = check_result_destination(path, options.psd);
    if (refusal.step != FileFailure::Step::none) {
      // file_name points into path, which still lives while failure_text builds its message.
      refusal.file_name = path.c_str();
      return failure_text(refusal);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> prepare_option_run(const RunOptions& options, OutputFiles& files,
                                              std::FILE*& psd) {
  // The result files' directory is kept in a buffer of FILE_NAME_CAPACITY.
  if (options.out_dir.size() >= sizeof files.directory)
    return "--out-dir: a directory name of " + std::to_string(sizeof files.directory) +
           " characters or more";
  std::string why;
  // The PSD is opened before the directory is made, so a bad --psd leaves the file system as it
  // was.
  psd = open_breakpoint_file(options.psd, why);
  if (psd == nullptr) return "--psd " + options.psd + ": cannot open: " + why;
  // An empty --out-dir is checked as "." but stored empty in files.directory.
  const std::string dir = options.out_dir.empty() ? "." : options.out_dir;
  auto problem = make_output_directory(dir);
  if (!problem) problem = destination_problem(options);
  if (problem) {
    // On a later failure the PSD is closed and psd reset, so the caller never holds an open file
    // alongside an error.
    std::fclose(psd);
    psd = nullptr;
    return problem;
  }
  // The size check above leaves room for the name and its terminator, so nothing is cut here.
  std::snprintf(files.directory, sizeof files.directory, "%s", options.out_dir.c_str());
  files.input = options.psd;
  return std::nullopt;
}

}  // namespace kolmaren
