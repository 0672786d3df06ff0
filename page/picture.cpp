#include "page/picture.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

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

// The folder a file goes into, "." for a bare name.
fs::path folder_of(const std::string& file) {
  const fs::path folder = fs::path(file).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

std::string file_problem(const std::string& file) {
  const fs::path folder = folder_of(file);
  const std::string cannot = "cannot write " + file + ": ";
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (status.type() == fs::file_type::not_found) return cannot + "the folder " + folder.string() + " does not exist";
  if (!error && !fs::is_directory(status)) return cannot + folder.string() + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return cannot + "no permission to write in the folder " + folder.string();
  }
  const fs::file_status target = fs::status(file, error);
  if (fs::is_directory(target)) return cannot + "it is a folder";
  if (fs::exists(target) && !fs::is_regular_file(target)) return cannot + "it is not a regular file";
  return {};
}

// A name of our own beside the destination, for gnuplot to draw into.
std::string drawing_name(const std::string& file) {
  const fs::path path(file);
  return (path.parent_path() / ("." + path.filename().string() + ".drawing-" + std::to_string(::getpid()) +
                                path.extension().string()))
      .string();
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
    if (std::string problem = file_problem(file); !problem.empty()) return problem;
  }
  return {};
}

std::string draw_picture(const Figure& figure, const PictureFiles& files) {
  const PictureFiles drawing{files.svg.empty() ? std::string() : drawing_name(files.svg),
                             files.png.empty() ? std::string() : drawing_name(files.png)};
  std::string failure = run_gnuplot(gnuplot_program(), gnuplot_script(figure, drawing.svg, drawing.png));
  const std::vector<std::string> finals = wanted(files);
  const std::vector<std::string> drawn = wanted(drawing);
  for (std::size_t i = 0; i < finals.size() && failure.empty(); ++i) failure = unwritten(drawn[i], finals[i]);
  std::error_code error;
  for (std::size_t i = 0; i < finals.size() && failure.empty(); ++i) {
    fs::rename(drawn[i], finals[i], error);
    if (error) failure = "cannot put the drawing in place as " + finals[i] + ": " + error.message();
  }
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

}  // namespace kolmaren::page
