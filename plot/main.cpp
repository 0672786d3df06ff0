// kolmaren-plot: draws the result files of kolmaren runs as one page of
// four log-log panels, in SVG and PNG.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "plot/figure.h"
#include "page/gnuplot_process.h"
#include "page/gnuplot_script.h"
#include "plot/run.h"

namespace {

namespace fs = std::filesystem;
using namespace kolmaren::plot;
using namespace kolmaren::page;

constexpr int EXIT_DRAWN = 0;
constexpr int EXIT_NOTHING_DRAWN = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE = "usage: kolmaren-plot [-o NAME] [DIR ...]\n";

constexpr const char* HELP =
    "Draws the result files of kolmaren runs on one page of four log-log panels:\n"
    "the input PSD (a.psd), the acceleration response spectrum, RMS and three\n"
    "sigma (vrs.txt, tsvrs.txt), the relative displacement spectrum (rd_vrs.txt)\n"
    "and the fatigue response spectrum (random_Q*_b*.txt, one curve per file).\n"
    "The title gives each run's overall acceleration (vrs.out), Q (the fatigue\n"
    "file name and the damping line of vrs.out), fatigue exponents and duration\n"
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
    "  -o NAME     write NAME.svg and NAME.png (default: kolmaren)\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "Rows that cannot be drawn (not two numbers, inf, nan) and points that a log\n"
    "axis cannot show (zero or negative) are left out and reported on stderr.\n"
    "The exit status is 0 when anything was drawn, 1 when nothing could be, and\n"
    "2 for a wrong command line. KOLMAREN_GNUPLOT names the gnuplot to use.\n";

struct Options {
  std::string output = "kolmaren";
  std::vector<std::string> directories;
  bool help = false;
  bool version = false;
};

constexpr const char* PROGRAM = "kolmaren-plot";

void complain(const std::string& message) { kolmaren::cli::tell(PROGRAM, message); }

// "report.png" and "report.svg" mean the base name "report".
std::string base_name(std::string name) {
  for (std::string_view extension : {".svg", ".png"}) {
    if (name.size() > extension.size() && name.ends_with(extension)) {
      name.resize(name.size() - extension.size());
    }
  }
  return name;
}

bool has_control_character(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

// nullopt after a complaint when the command line is wrong.
std::optional<Options> parse_options(int argc, char** argv) {
  const kolmaren::cli::ParsedCommandLine parsed =
      kolmaren::cli::parse_command_line(argc, argv, {kolmaren::cli::with_value("-o", "a file name")});
  if (!parsed.command_line) {
    complain(parsed.error);
    return std::nullopt;
  }
  const kolmaren::cli::CommandLine& line = *parsed.command_line;
  Options options;
  options.help = line.help;
  options.version = line.version;
  options.directories = line.operands;
  if (const std::optional<std::string> output = line.value("-o")) options.output = base_name(*output);
  if (has_control_character(options.output)) {
    complain("the output name holds a control character");
    return std::nullopt;
  }
  if (options.directories.empty()) options.directories.push_back(".");
  return options;
}

std::vector<Run> load_runs(const std::vector<std::string>& directories) {
  std::vector<Run> runs;
  for (const std::string& directory : directories) {
    runs.push_back(load_run(directory));
    for (const std::string& message : run_messages(runs.back())) complain(message);
  }
  return runs;
}

// Why NAME.svg and NAME.png cannot be written where the user asked, told
// before gnuplot runs; empty when the folder is there.
std::string output_folder_problem(const std::string& output) {
  const fs::path folder = fs::path(output).parent_path();
  const std::string cannot = "cannot write " + output + ".svg and .png: ";
  std::error_code error;
  const fs::file_status status = fs::status(folder.empty() ? "." : folder, error);
  if (status.type() == fs::file_type::not_found) {
    return cannot + "the folder " + folder.string() + " does not exist";
  }
  if (!error && !fs::is_directory(status)) return cannot + folder.string() + " is not a folder";
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0 && errno == EACCES) {
    return cannot + "no permission to write in the folder " + (folder.empty() ? "." : folder.string());
  }
  return {};
}

// Why a file gnuplot was to write is not there to keep; empty when it is.
std::string unwritten(const fs::path& file, const std::string& name) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) return "gnuplot wrote no " + name;
  if (size == 0) return "gnuplot left " + name + " empty";
  return {};
}

// gnuplot draws into names of its own beside the final ones; they take the
// final names only once both are there and not empty, so a failed drawing
// never leaves a half-written page, nor an old page looking new.
int draw(const Figure& figure, const std::string& output) {
  if (const std::string problem = output_folder_problem(output); !problem.empty()) {
    complain(problem);
    return EXIT_NOTHING_DRAWN;
  }
  const std::string svg = output + ".svg";
  const std::string png = output + ".png";
  const std::string drawing = output + ".kolmaren-plot-" + std::to_string(::getpid());
  const std::string svg_drawing = drawing + ".svg";
  const std::string png_drawing = drawing + ".png";
  std::string failure = run_gnuplot(gnuplot_program(), gnuplot_script(figure, svg_drawing, png_drawing));
  if (failure.empty()) failure = unwritten(svg_drawing, svg);
  if (failure.empty()) failure = unwritten(png_drawing, png);
  std::error_code error;
  if (failure.empty()) {
    fs::rename(svg_drawing, svg, error);
    if (!error) fs::rename(png_drawing, png, error);
    if (error) failure = "cannot put the drawing in place as " + output + ".svg and .png: " + error.message();
  }
  fs::remove(svg_drawing, error);
  fs::remove(png_drawing, error);
  if (!failure.empty()) {
    complain(failure + "; nothing drawn");
    return EXIT_NOTHING_DRAWN;
  }
  std::printf("kolmaren-plot: wrote %s and %s\n", svg.c_str(), png.c_str());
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
  const Figure figure = build_figure(load_runs(options->directories));
  if (!has_curves(figure)) {
    complain("nothing to draw");
    return EXIT_NOTHING_DRAWN;
  }
  return draw(figure, options->output);
}

}  // namespace

// Output that could not be written is a failure too (status 2).
int main(int argc, char** argv) { return kolmaren::cli::exit_status(PROGRAM, plot(argc, argv)); }
