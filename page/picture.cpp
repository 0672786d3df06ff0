#include "page/picture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/output_file.h"
#include "page/gnuplot_process.h"
#include "page/gnuplot_script.h"

namespace kolmaren::page {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view SVG = ".svg";
constexpr std::string_view PNG = ".png";

bool ends_with(const std::string& name, std::string_view extension) {
  return name.size() > extension.size() && name.ends_with(extension);
}

std::string unwritten(const std::string& drawing, const std::string& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(drawing, error);
  if (error) return "gnuplot wrote no " + file;
  if (size == 0) return "gnuplot left " + file + " empty";
  return {};
}

std::vector<std::string> wanted(const PictureFiles& files) {
  std::vector<std::string> out;
  if (!files.svg.empty()) out.push_back(files.svg);
  if (!files.png.empty()) out.push_back(files.png);
  return out;
}

}  // namespace

PictureFiles picture_files(const std::string& name) {
  if (ends_with(name, SVG)) return {name, {}};
  if (ends_with(name, PNG)) return {{}, name};
  return {name + std::string(SVG), name + std::string(PNG)};
}

std::string picture_names(const PictureFiles& files) {
  if (files.svg.empty()) return files.png;
  if (files.png.empty()) return files.svg;
  return files.svg + " and " + files.png;
}

std::string picture_problem(const PictureFiles& files) {
  for (const std::string& file : wanted(files)) {
    if (std::string problem = cli::check_output_path(file, cli::OutputKind::file); !problem.empty()) return problem;
  }
  return {};
}

std::string draw_picture(const Figure& figure, const PictureFiles& files) {
  // gnuplot draws into names of its own beside the destinations.
  const PictureFiles drawing{files.svg.empty() ? std::string() : cli::temporary_beside(files.svg).string(),
                             files.png.empty() ? std::string() : cli::temporary_beside(files.png).string()};
  std::string failure = run_gnuplot(gnuplot_program(), gnuplot_script(figure, drawing.svg, drawing.png));
  const std::vector<std::string> finals = wanted(files);
  const std::vector<std::string> drawn = wanted(drawing);
  for (std::size_t i = 0; i < finals.size() && failure.empty(); ++i) failure = unwritten(drawn[i], finals[i]);
  for (std::size_t i = 0; i < finals.size() && failure.empty(); ++i) failure = cli::put_in_place(drawn[i], finals[i]);
  std::error_code error;
  for (const std::string& file : drawn) fs::remove(file, error);
  return failure;
}

std::string figure_svg(const Figure& figure, std::string& error) {
  std::error_code fs_error;
  const fs::path folder = fs::temp_directory_path(fs_error);
  if (fs_error) {
    error = "no folder for temporary files: " + fs_error.message();
    return {};
  }
  const std::string file = (folder / ("kolmaren-page-" + std::to_string(::getpid()) + ".svg")).string();
  error = run_gnuplot(gnuplot_program(), gnuplot_script(figure, file, {}));
  std::ostringstream text;
  if (error.empty()) {
    std::ifstream in(file, std::ios::binary);
    text << in.rdbuf();
    if (!in || text.str().empty()) error = "gnuplot wrote no SVG";
  }
  fs::remove(file, fs_error);
  return error.empty() ? text.str() : std::string();
}

std::vector<std::string> panel_svgs(const Figure& figure, int width, std::string& error) {
  std::vector<std::string> svgs;
  for (const Figure& one : panel_figures(figure, width)) {
    svgs.push_back(figure_svg(one, error));
    if (!error.empty()) return {};
  }
  return svgs;
}

}  // namespace kolmaren::page
