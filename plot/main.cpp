// kolmaren-plot: draws the result files of kolmaren runs as one page of
// four log-log panels, in SVG and PNG.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/shared_options.h"
#include "plot/figure.h"
#include "cli/output_file.h"
#include "page/html_report.h"
#include "page/picture.h"
#include "plot/html.h"
#include "plot/run.h"
#include "results/run_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace kolmaren::plot;
using namespace kolmaren::page;

constexpr int EXIT_DRAWN = 0;
constexpr int EXIT_LEFT_OUT = 1;  // drawn, with something named on stderr left out
constexpr int EXIT_NOTHING_DRAWN = 1;
constexpr int EXIT_USAGE = 2;     // also an output that cannot be written
// Every run given was refused (a damaged or missing file): nothing is drawn.
constexpr int EXIT_REFUSED = 2;

constexpr const char* USAGE = "usage: kolmaren-plot [-o NAME] [DIR ...]\n";

constexpr const char* HELP =
    "Draws the result files of kolmaren runs on one page of four log-log panels:\n"
    "the input PSD (a.psd), the acceleration response spectrum, RMS and three\n"
    "sigma (vrs.txt, tsvrs.txt), the relative displacement spectrum (rd_vrs.txt)\n"
    "and the fatigue response spectrum (random_Q*_b*.txt, one curve per file).\n"
    "The table under the panels gives each run's overall acceleration (vrs.out),\n"
    "Q (the fatigue file name and the damping line of vrs.out), fatigue exponents\n"
    "and duration\n"
    "(which the fatigue files imply). Fatigue files left in the directory by\n"
    "another run are not drawn; a note on stderr names them. Grey shading on the\n"
    "three spectra marks the natural frequencies where the response may be off\n"
    "by more than 2 % because kolmaren sums it over a 1 Hz grid (kolmaren-accuracy\n"
    "measures it).\n"
    "\n"
    "Each DIR is the directory a run was made in (default: the current one).\n"
    "With several, every panel overlays their curves, one colour per directory,\n"
    "so a field environment can be laid over a test level.\n"
    "\n"
    "  -o NAME     write NAME.svg and NAME.png (default: kolmaren); a NAME ending\n"
    "              in .svg or .png writes that file only\n"
    "  --report FILE  write a report, one self-contained HTML file: the runs'\n"
    "              summaries and breakpoints, what was left out, the panels inline,\n"
    "              version and command line (with --report alone, no NAME files)\n"
    "  --units g|si  the values in G, G²/Hz and inch (default), or in m/s²,\n"
    "              (m/s²)²/Hz and mm (the relative displacement is kolmaren's\n"
    "              inch value times 25.4)\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "A run's files are read whole, as kolmaren-compare reads them: a run whose\n"
    "files are cut, damaged or at odds with one another is left out, the file and\n"
    "line named on stderr; so are points that a log axis cannot show (zero).\n"
    "The exit status is 0 when everything was drawn, 1 when something was left\n"
    "out (named on stderr) or the drawing failed, and 2 when every run was left\n"
    "out, for a wrong command line or an output that cannot be written (told\n"
    "before any work). KOLMAREN_GNUPLOT names the gnuplot to use.\n";

struct Options {
  std::string output = "kolmaren";
  bool output_given = false;
  std::string report_file;  // --report FILE.html; empty: none
  kolmaren::spectrum::UnitSystem units = kolmaren::spectrum::UnitSystem::g_inch;  // --units
  std::string command_line;
  std::vector<std::string> directories;
  bool help = false;
  bool version = false;
};

constexpr const char* PROGRAM = "kolmaren-plot";

void complain(const std::string& message) { kolmaren::cli::tell(PROGRAM, message); }

// nullopt after a complaint when the command line is wrong.
std::optional<Options> parse_options(int argc, char** argv) {
  namespace shared = kolmaren::cli::shared;
  const kolmaren::cli::ParsedCommandLine parsed =
      kolmaren::cli::parse_command_line(argc, argv, {shared::DRAWING.declaration, shared::REPORT.declaration, shared::UNITS.declaration});
  if (!parsed.command_line) {
    complain(parsed.error);
    return std::nullopt;
  }
  const kolmaren::cli::CommandLine& line = *parsed.command_line;
  Options options;
  options.help = line.help;
  options.version = line.version;
  options.directories = line.operands;
  options.output_given = line.given(shared::DRAWING.declaration);
  for (kolmaren::Expected<void> taken : {kolmaren::cli::take_into(line, shared::DRAWING, options.output),
                                         kolmaren::cli::take_into(line, shared::REPORT, options.report_file),
                                         kolmaren::cli::take_into(line, shared::UNITS, options.units)}) {
    if (!taken) {
      complain(taken.reason());
      return std::nullopt;
    }
  }
  options.command_line = kolmaren::page::command_line_text(argc, argv);
  if (options.directories.empty()) options.directories.push_back(".");
  return options;
}

// Why the pictures or the report cannot be written where asked, told
// before any work: neither may replace a file of a run, be anything but a
// regular file or a new name, or share a place. They may go into a run's
// folder (kolmaren.svg into the current one by default), so the folders
// themselves are not given as inputs; a folder named as an output is
// refused as a directory all the same.
std::string outputs_problem(const Options& options, const PictureFiles& pictures) {
  std::vector<std::filesystem::path> inputs;
  for (const std::string& directory : options.directories) {
    const std::vector<std::filesystem::path> run_files = kolmaren::results::run_input_files(directory);
    inputs.insert(inputs.end(), run_files.begin(), run_files.end());
  }
  std::vector<kolmaren::cli::Output> outputs;
  for (const std::string& picture : {pictures.svg, pictures.png}) {
    if (!picture.empty()) outputs.push_back({picture, kolmaren::cli::OutputKind::file, "-o"});
  }
  if (!options.report_file.empty()) {
    outputs.push_back({options.report_file, kolmaren::cli::OutputKind::file, "--report"});
  }
  return kolmaren::cli::check_outputs(outputs, inputs);
}

std::vector<Run> load_runs(const std::vector<std::string>& directories, kolmaren::spectrum::UnitSystem units) {
  std::vector<Run> runs;
  for (const std::string& directory : directories) {
    runs.push_back(in_units(load_run(directory), units));
    for (const std::string& message : run_messages(runs.back())) complain(message);
  }
  return runs;
}

// `failure` says why nothing was drawn, for the report not to try again
// (a gnuplot that hung would hang once more).
int draw(const Figure& figure, const PictureFiles& files, std::string& failure) {
  failure = draw_picture(figure, files);
  if (!failure.empty()) {
    complain(failure + "; nothing drawn");
    return EXIT_NOTHING_DRAWN;
  }
  std::printf("kolmaren-plot: wrote %s\n", kolmaren::cli::printable(picture_names(files)).c_str());
  return EXIT_DRAWN;
}

int plot(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  if (options->help) {
    std::fputs(USAGE, stdout);
    std::fputs("\n", stdout);
    std::fputs(HELP, stdout);
    return EXIT_DRAWN;
  }
  if (options->version) {
    std::fputs("kolmaren-plot " KOLMAREN_VERSION "\n", stdout);
    return EXIT_DRAWN;
  }
  // With --report alone the pictures are in the report only.
  const bool pictures = options->output_given || options->report_file.empty();
  const PictureFiles files = picture_files(options->output);
  if (pictures) {
    if (const std::string problem = picture_problem(files); !problem.empty()) {
      complain(problem);
      return EXIT_USAGE;
    }
  }
  if (const std::string problem = outputs_problem(*options, pictures ? files : PictureFiles{}); !problem.empty()) {
    complain(problem);
    return EXIT_USAGE;
  }
  const std::vector<Run> runs = load_runs(options->directories, options->units);
  if (std::all_of(runs.begin(), runs.end(), [](const Run& run) { return run.refused; })) {
    complain("nothing to draw");
    return EXIT_REFUSED;
  }
  const Figure figure = build_figure(runs);
  if (!has_curves(figure)) {
    complain("nothing to draw");
    return EXIT_NOTHING_DRAWN;
  }
  std::string no_picture;
  int status = pictures ? draw(figure, files, no_picture) : EXIT_DRAWN;
  if (!options->report_file.empty()) {
    std::vector<std::string> svgs;
    if (no_picture.empty()) {
      svgs = panel_svgs(figure, kolmaren::page::REPORT_PICTURE_WIDTH, no_picture);
      if (!no_picture.empty()) {
        complain("the report holds no picture: " + no_picture);
        status = EXIT_NOTHING_DRAWN;
      }
    }
    const std::string html = runs_html(runs, svgs, no_picture, std::string(PROGRAM) + " " KOLMAREN_VERSION,
                                       options->command_line);
    if (const std::string failure = kolmaren::cli::write_file_atomically(options->report_file, html);
        !failure.empty()) {
      complain(failure);
      return EXIT_USAGE;
    }
    std::printf("kolmaren-plot: wrote %s\n", kolmaren::cli::printable(options->report_file).c_str());
  }
  const bool left_out = std::any_of(runs.begin(), runs.end(), [](const Run& run) { return !run_messages(run).empty(); });
  return status == EXIT_DRAWN && left_out ? EXIT_LEFT_OUT : status;
}

}  // namespace

// Output that could not be written is a failure too (status 2).
int main(int argc, char** argv) { return kolmaren::cli::exit_status(PROGRAM, plot(argc, argv)); }
