/*
 * Reads result files as text and cuts them into pieces. read_text_file reads a regular file whole
 * under a size cap. long_line and unwhole_text check that the text is complete lines of plausible
 * length. lines_of and split_fields cut it into lines and fields, and parse_number reads the
 * tokens. Every message starts with the caller's name for the file, and at_line adds a line number
 * to it.
 */
#include "results/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolmaren::results {
namespace {

constexpr std::string_view BLANKS = " \t\r\v\f";

std::string size_text(long long bytes) {
  char text[64];
  if (bytes >= 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%lld bytes", bytes);
  }
  return text;
}

}  // namespace

// A regular file also falls through to the last string; callers use this only after S_ISREG has
// failed.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

FileText read_text_file(const std::filesystem::path& file, const std::string& name) {
  // Opened without blocking, so that a FIFO in a file's place is refused
  // instead of waiting for a writer; only a regular file is read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, name + ": cannot open: " + std::strerror(errno)};
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // fstat works on the opened descriptor, so the file that is checked is the same file that is
  // read.
  if (::fstat(fd, &info) != 0) return {std::nullopt, name + ": cannot read: " + std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return {std::nullopt, name + ": " + kind_of(info.st_mode) + ", not a file; refused"};
  if (info.st_size > MAX_RESULT_FILE_BYTES) {
    return {std::nullopt, name + ": " + size_text(info.st_size) + ", far beyond what kolmaren writes (at most " +
                              size_text(MAX_RESULT_FILE_BYTES) + "); refused"};
  }
  std::string text;
  // The stat size only reserves memory; reading continues until read returns 0.
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than reported as an error.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {std::nullopt, name + ": cannot read: " + std::strerror(errno)};
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is bounded all the same.
    if (text.size() > static_cast<std::size_t>(MAX_RESULT_FILE_BYTES)) {
      return {std::nullopt, name + ": more than " + size_text(MAX_RESULT_FILE_BYTES) +
                                ", far beyond what kolmaren writes; refused"};
    }
  }
  return {std::move(text), {}};
}

std::string long_line(std::string_view text, const std::string& name) {
  int line = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    // npos becomes text.size(), so a last line with no line end is measured too; line numbers
    // count from 1.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end - start > static_cast<std::size_t>(MAX_RESULT_LINE_BYTES)) {
      return at_line(name, line) + size_text(static_cast<long long>(end - start)) +
             " on one line, far beyond what kolmaren writes (at most " + size_text(MAX_RESULT_LINE_BYTES) +
             "); refused";
    }
    start = end + 1;
    ++line;
  }
  return {};
}

std::optional<TextFault> unwhole_text(std::string_view text) {
  const auto line_holding = [&](std::size_t at) {
    // The line number is one more than the count of line ends before the offset.
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  };
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return TextFault{line_holding(nul), "a NUL byte: the file is damaged"};
  }
  // An empty text counts as whole.
  if (!text.empty() && text.back() != '\n') {
    return TextFault{line_holding(text.size() - 1), "the last line is cut (no line end): the file is not whole"};
  }
  return std::nullopt;
}

std::optional<double> parse_number(std::string_view token) {
  // from_chars takes no leading '+', which a hand-edited file may carry.
  if (token.size() > 1 && token.front() == '+' && token[1] != '-') token.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // A token that parses only in part, such as "1.5x", is refused.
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
    // A '\r' before the line end stays in the line; split_fields and is_blank treat it as blank.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    // Stepping past the '\n' means that a final line end adds no empty last entry.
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
  // lexically_normal removes "." and ".." parts as text, without looking at the disk.
  return (directory / file).lexically_normal().string();
}

std::string at_line(const std::string& name, int line) {
  return name + ":" + std::to_string(line) + ": ";
}

}  // namespace kolmaren::results
