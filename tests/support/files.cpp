/*
 * Whole-file helpers for tests: binary reads and writes, line counts, sorted directory listings
 * and recursive snapshots for comparing trees.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kolmaren::test_support {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode means no newline translation; a file that cannot be opened gives an empty string,
  // just as an empty file does.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing before the check makes a failed final flush count as a write error.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int count_lines(const std::string& text) {
  // Counts newline characters, so a last line without one is not counted: text a\nb gives 1.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const fs::file_status status = entry.symlink_status();
    // The key starts with the file type's enum number, so a link and a regular file never compare
    // equal.
    std::string what = std::to_string(static_cast<int>(status.type())) + ":";
    if (fs::is_symlink(status)) what += fs::read_symlink(entry.path()).string();
    else if (fs::is_regular_file(status)) what += read_file(entry.path());
    entries[fs::relative(entry.path(), dir).string()] = what;
  }
  return entries;
}

}  // namespace kolmaren::test_support
