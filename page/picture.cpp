/*
 * Turns a Figure into picture files or SVG text by running gnuplot on files that are already open,
 * so no destination name enters its script. picture_files splits a name into the wanted SVG and
 * PNG paths and picture_problem checks them before any work. draw_picture creates new temporaries
 * beside each destination, hands their descriptors to gnuplot, checks that each is non-empty, then
 * puts them in place and removes whatever temporaries remain. figure_svg and panel_svgs instead
 * read gnuplot's SVG back from an unnamed temporary file.
 */
#include "page/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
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

// The size test needs a name longer than the extension, so a bare ".svg" is taken as a base name
// and gives ".svg.svg" and ".svg.png".
bool ends_with(const std::string& name, std::string_view extension) {
  return name.size() > extension.size() && name.ends_with(extension);
}

// gnuplot was given the file open: one it left empty holds nothing of it.
std::string unwritten(int drawing, const std::string& file) {
  struct stat status {};
  // A failed fstat is reported the same way as an empty file.
  if (::fstat(drawing, &status) != 0 || status.st_size == 0) return "gnuplot wrote no " + file;
  return {};
}

// Files open for writing, closed when it goes.
class OpenFiles {
 public:
  OpenFiles() = default;
  ~OpenFiles() {
    for (int fd : fds_) ::close(fd);
  }
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  void add(int fd) { fds_.push_back(fd); }
  const std::vector<int>& fds() const { return fds_; }

 private:
  std::vector<int> fds_;
};

// SVG comes before PNG; draw_picture relies on this order matching its descriptors and gnuplot's
// output numbers.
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
  // gnuplot draws into new files beside the destinations, which it gets
  // open: their names, the user's, never enter its script.
  const std::vector<std::string> finals = wanted(files);
  std::vector<std::string> drawn;
  OpenFiles open;
  std::string failure;
  for (const std::string& file : finals) {
    drawn.push_back(cli::temporary_beside(file).string());
    // O_EXCL makes the open fail when the temporary name already exists, so no existing file is
    // written over.
    const int fd = ::open(drawn.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      failure = "cannot write " + file + ": " + std::strerror(errno);
      // The name that failed to open leaves the list, so the removal loop below deletes only files
      // this call created.
      drawn.pop_back();
      break;
    }
    open.add(fd);
  }
  if (failure.empty()) {
    const std::string svg = files.svg.empty() ? std::string() : gnuplot_output_name(0);
    // The PNG is gnuplot's output 1 only when an SVG comes first, matching the order of
    // open.fds().
    const std::string png = files.png.empty() ? std::string() : gnuplot_output_name(files.svg.empty() ? 0 : 1);
    failure = run_gnuplot(gnuplot_program(), gnuplot_script(figure, svg, png), open.fds());
  }
  // Runs only when every file was opened, so fds()[i] belongs to finals[i]; the first empty file
  // stops the checks and nothing is moved into place.
  for (std::size_t i = 0; i < finals.size() && failure.empty(); ++i) failure = unwritten(open.fds()[i], finals[i]);
  for (std::size_t i = 0; i < finals.size() && failure.empty(); ++i) failure = cli::put_in_place(drawn[i], finals[i]);
  // The error_code overload keeps fs::remove from throwing on a temporary it cannot remove or that
  // is no longer there.
  std::error_code error;
  for (const std::string& file : drawn) fs::remove(file, error);
  return failure;
}

std::string figure_svg(const Figure& figure, std::string& error) {
  // A file without a name, which gnuplot gets open and this program reads
  // back: nothing to name in the script, nothing left behind.
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    error = std::string("no temporary file for the picture: ") + std::strerror(errno);
    return {};
  }
  // The FILE stays open until fclose, so the unnamed file lives while gnuplot writes it and while
  // it is read back.
  const int fd = ::fileno(file);
  error = run_gnuplot(gnuplot_program(), gnuplot_script(figure, gnuplot_output_name(0), {}), {fd});
  std::string text;
  if (error.empty()) {
    char buffer[65536];
    ssize_t got = 0;
    off_t at = 0;
    // pread reads from explicit offsets starting at zero, whatever the descriptor's current offset
    // is after gnuplot's writing.
    while ((got = ::pread(fd, buffer, sizeof buffer, at)) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    // A read error and an empty file are both reported as no SVG.
    if (got < 0 || text.empty()) error = "gnuplot wrote no SVG";
  }
  std::fclose(file);
  return error.empty() ? text : std::string();
}

std::vector<std::string> panel_svgs(const Figure& figure, int width, std::string& error) {
  std::vector<std::string> svgs;
  for (const Figure& one : panel_figures(figure, width)) {
    // figure_svg overwrites `error` on every call, so it is checked after each panel and the first
    // failure returns nothing.
    svgs.push_back(figure_svg(one, error));
    if (!error.empty()) return {};
  }
  return svgs;
}

}  // namespace kolmaren::page
