#include "results/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kolmaren::results {
namespace {

constexpr std::string_view BLANKS = " \t\r\v\f";

}  // namespace

FileText read_text_file(const std::filesystem::path& file, const std::string& name) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"),
                                                            &std::fclose);
  if (!in) return {std::nullopt, name + ": cannot open: " + std::strerror(errno)};
  std::string text;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) text.append(buffer, got);
  // fopen succeeds on a directory; the read is where that shows.
  if (std::ferror(in.get())) return {std::nullopt, name + ": cannot read: " + std::strerror(errno)};
  return {std::move(text), {}};
}

std::optional<double> parse_number(std::string_view token) {
  // from_chars takes no leading '+', which a hand-edited file may carry.
  if (token.size() > 1 && token.front() == '+' && token[1] != '-') token.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (end != token.data() + token.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; strtod says which way it went.
    return std::strtod(std::string(token).c_str(), nullptr);
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = line.find_first_not_of(BLANKS);
  while (pos != std::string_view::npos) {
    const std::size_t end = line.find_first_of(BLANKS, pos);
    fields.push_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
    pos = line.find_first_not_of(BLANKS, end);
  }
  return fields;
}

bool is_blank(std::string_view line) { return line.find_first_not_of(BLANKS) == std::string_view::npos; }

std::string file_label(const std::filesystem::path& directory, const std::string& file) {
  return (directory / file).lexically_normal().string();
}

std::string at_line(const std::string& name, int line) {
  return name + ":" + std::to_string(line) + ": ";
}

}  // namespace kolmaren::results
