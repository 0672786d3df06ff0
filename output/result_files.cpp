#include "output/result_files.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kolmaren {

namespace {

void keep_failure(OutputFiles& files, ResultFile id, FileFailure::Step step, int err) {
  if (files.first_failure.step != FileFailure::Step::none) return;
  files.first_failure = {step, err != 0 ? err : EIO, files.entry[id].name};
}

}  // namespace

bool open_result_file(OutputFiles& files, ResultFile id, const char* name) {
  OutputFile& file = files.entry[id];
  std::snprintf(file.name, sizeof file.name, "%s", name);
  // The name stays bare, as the closing text shows it; the path has room
  // for a directory and a name of full capacity each.
  char path[2 * FILE_NAME_CAPACITY];
  if (files.directory[0] == '\0') std::snprintf(path, sizeof path, "%s", file.name);
  else std::snprintf(path, sizeof path, "%s/%s", files.directory, file.name);
  errno = 0;
  file.stream = std::fopen(path, "w");
  if (file.stream == nullptr) {
    keep_failure(files, id, FileFailure::Step::create, errno);
    return false;
  }
  file.state = OutputFile::State::open;
  file.line = 1;
  file.non_finite = {};
  return true;
}

bool open_output_files(OutputFiles& files) {
  for (int id = A_PSD; id < FATIGUE_FILE; ++id) {
    if (!open_result_file(files, static_cast<ResultFile>(id), FIXED_RESULT_NAMES[id]))
      return false;
  }
  return true;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first word of a line, when it is a number.
void keep_first_number(std::string_view line, char* out, size_t size) {
  size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !is_blank(line[end])) ++end;
  const std::string_view word = line.substr(start, end - start);
  const bool numeric = !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                                         word[0] == '-' || word[0] == '.');
  std::snprintf(out, size, "%.*s", numeric ? static_cast<int>(word.size()) : 0, word.data());
}

// Counts the lines of the text that hold a value that is not finite.
void watch_values(OutputFile& file, std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (holds_non_finite(line)) {
      NonFiniteLines& seen = file.non_finite;
      if (seen.count == 0) {
        seen.first_line = file.line;
        keep_first_number(line, seen.first_value, sizeof seen.first_value);
      }
      ++seen.count;
    }
    if (end == std::string_view::npos) return;
    ++file.line;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

bool holds_non_finite(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && !is_blank(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    if (word == "nan" || word == "-nan" || word == "inf" || word == "-inf") return true;
    i = end;
  }
  return false;
}

void write_text(OutputFiles& files, ResultFile id, std::string_view text) {
  OutputFile& file = files.entry[id];
  if (file.state != OutputFile::State::open) return;  // never through a closed stream
  watch_values(file, text);
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file.stream) != text.size())
    keep_failure(files, id, FileFailure::Step::write, errno);
}

bool flush_result_file(OutputFiles& files, ResultFile id) {
  OutputFile& file = files.entry[id];
  if (file.state != OutputFile::State::open) return true;
  errno = 0;
  if (std::fflush(file.stream) != 0 || std::ferror(file.stream)) {
    keep_failure(files, id, FileFailure::Step::write, errno);
    return false;
  }
  return true;
}

bool close_result_file(OutputFiles& files, ResultFile id) {
  OutputFile& file = files.entry[id];
  if (file.state != OutputFile::State::open) return true;
  // A write error seen earlier by the stream is a lost line even when the
  // final flush succeeds.
  const bool write_failed = std::ferror(file.stream) != 0;
  errno = 0;
  const bool closed = std::fclose(file.stream) == 0;
  const int err = errno;
  file.stream = nullptr;
  file.state = OutputFile::State::closed;
  if (write_failed) keep_failure(files, id, FileFailure::Step::write, err);
  if (!closed) keep_failure(files, id, FileFailure::Step::close, err);
  return closed && !write_failed;
}

void close_all(OutputFiles& files) {
  for (int id = 0; id < RESULT_FILE_COUNT; ++id)
    close_result_file(files, static_cast<ResultFile>(id));
}

bool has_failed(const OutputFiles& files) {
  return files.first_failure.step != FileFailure::Step::none;
}

}  // namespace kolmaren
