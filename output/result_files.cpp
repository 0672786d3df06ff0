#include "output/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "cli/output_file.h"
#include "results/text.h"

namespace kolmaren {

namespace {

void keep_failure(OutputFiles& files, ResultFile id, FileFailure failure) {
  if (files.first_failure.step != FileFailure::Step::none) return;
  if (failure.errno_value == 0) failure.errno_value = EIO;
  failure.file_name = files.entry[id].name;
  files.first_failure = std::move(failure);
}

void keep_failure(OutputFiles& files, ResultFile id, FileFailure::Step step, int err) {
  keep_failure(files, id, FileFailure{step, err, nullptr, {}});
}

const char* step_text(FileFailure::Step step) {
  switch (step) {
    case FileFailure::Step::create: return "cannot create";
    case FileFailure::Step::write: return "cannot write";
    case FileFailure::Step::close: return "cannot finish writing";
    case FileFailure::Step::none: break;
  }
  return "";
}

FileFailure refused(int err, std::string reason = {}) {
  return {FileFailure::Step::create, err, nullptr, std::move(reason)};
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The earlier file's permissions go to the one that replaces it, as they
// did when the file was rewritten in place.
void keep_permissions(int fd, const std::string& destination) {
  struct stat earlier {};
  if (::stat(destination.c_str(), &earlier) == 0) ::fchmod(fd, earlier.st_mode & 07777);
}

}  // namespace

std::string failure_text(const FileFailure& failure) {
  return std::string(step_text(failure.step)) + " " + (failure.file_name ? failure.file_name : "") + ": " +
         (failure.reason.empty() ? std::strerror(failure.errno_value) : failure.reason);
}

FileFailure check_result_destination(const std::string& path, const std::string& input) {
  struct stat there {};
  if (::stat(path.c_str(), &there) != 0) return {};  // a new name, or one the creation names
  if (S_ISDIR(there.st_mode)) return refused(EISDIR);
  if (!S_ISREG(there.st_mode))
    return refused(EEXIST, std::string("it is ") + results::kind_of(there.st_mode) + ", not a regular file");
  struct stat read {};
  if (!input.empty() && ::stat(input.c_str(), &read) == 0 && same_file(there, read))
    return refused(EEXIST, "it is the input file this run reads");
  if (::access(path.c_str(), W_OK) != 0) return refused(errno);
  return {};
}

bool open_result_file(OutputFiles& files, ResultFile id, const char* name) {
  OutputFile& file = files.entry[id];
  std::snprintf(file.name, sizeof file.name, "%s", name);
  // The name stays bare, as the closing text shows it.
  file.destination = files.directory[0] == '\0' ? std::string(file.name)
                                                 : std::string(files.directory) + "/" + file.name;
  FileFailure refusal = check_result_destination(file.destination, files.input);
  if (refusal.step != FileFailure::Step::none) {
    keep_failure(files, id, std::move(refusal));
    return false;
  }
  const std::string temporary = cli::temporary_beside(file.destination).string();
  errno = 0;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    keep_failure(files, id, FileFailure::Step::create, errno);
    return false;
  }
  keep_permissions(fd, file.destination);
  file.stream = ::fdopen(fd, "w");
  if (file.stream == nullptr) {
    keep_failure(files, id, FileFailure::Step::create, errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  file.temporary = temporary;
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

bool close_result_file(OutputFiles& files, ResultFile id) {
  OutputFile& file = files.entry[id];
  if (file.state != OutputFile::State::open) return true;
  // A write error seen earlier by the stream is a lost line even when the
  // final flush succeeds.
  const bool write_failed = std::ferror(file.stream) != 0;
  errno = 0;
  bool finished = std::fflush(file.stream) == 0;
  // On the disk before it takes its name: a crash after the rename must not
  // leave an empty file where the earlier complete one was.
  if (finished && ::fsync(fileno(file.stream)) != 0 && errno != EINVAL) finished = false;
  int err = errno;
  if (std::fclose(file.stream) != 0 && finished) {
    finished = false;
    err = errno;
  }
  file.stream = nullptr;
  file.state = OutputFile::State::closed;
  if (write_failed) keep_failure(files, id, FileFailure::Step::write, err);
  if (!finished) keep_failure(files, id, FileFailure::Step::close, err);
  return finished && !write_failed;
}

namespace {

void remove_temporaries(OutputFiles& files) {
  for (OutputFile& file : files.entry) {
    if (file.temporary.empty()) continue;
    ::unlink(file.temporary.c_str());
    file.temporary.clear();
  }
}

// How a file took its destination's name, so that it can be undone.
enum class Placed { not_yet, exchanged, new_name, replaced };

// Exchanged with the earlier file where there is one (the earlier file then
// holds the temporary name until all are placed); renamed where the name is
// new or the file system cannot exchange.
Placed place(const OutputFile& file) {
  const char* from = file.temporary.c_str();
  const char* to = file.destination.c_str();
  // A folder made in a file's place since it was checked is not swapped out.
  struct stat there {};
  if (::lstat(to, &there) == 0 && S_ISDIR(there.st_mode)) {
    errno = EISDIR;
    return Placed::not_yet;
  }
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) return Placed::exchanged;
  const int why = errno;
  if (why == ENOENT && ::rename(from, to) == 0) return Placed::new_name;
  if ((why == EINVAL || why == ENOSYS) && ::rename(from, to) == 0) return Placed::replaced;
  return Placed::not_yet;
}

void undo(const OutputFile& file, Placed placed) {
  const char* from = file.temporary.c_str();
  const char* to = file.destination.c_str();
  if (placed == Placed::exchanged) ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
  if (placed == Placed::new_name) ::rename(to, from);
}

// The new names reach the disk too.
void sync_directory(const OutputFiles& files) {
  const int fd = ::open(files.directory[0] == '\0' ? "." : files.directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool put_in_place(OutputFiles& files) {
  Placed placed[RESULT_FILE_COUNT] = {};
  for (int id = 0; id < RESULT_FILE_COUNT; ++id) {
    if (files.entry[id].temporary.empty()) continue;
    placed[id] = place(files.entry[id]);
    if (placed[id] != Placed::not_yet) continue;
    keep_failure(files, static_cast<ResultFile>(id), FileFailure::Step::close, errno);
    for (int back = id - 1; back >= 0; --back) undo(files.entry[back], placed[back]);
    return false;
  }
  // What the temporary names hold now is the earlier files.
  remove_temporaries(files);
  sync_directory(files);
  return true;
}

}  // namespace

bool finish_result_files(OutputFiles& files) {
  for (int id = 0; id < RESULT_FILE_COUNT; ++id) close_result_file(files, static_cast<ResultFile>(id));
  const bool placed = !has_failed(files) && put_in_place(files);
  remove_temporaries(files);
  return placed;
}

void close_all(OutputFiles& files) {
  for (int id = 0; id < RESULT_FILE_COUNT; ++id)
    close_result_file(files, static_cast<ResultFile>(id));
  remove_temporaries(files);
}

bool has_failed(const OutputFiles& files) {
  return files.first_failure.step != FileFailure::Step::none;
}

}  // namespace kolmaren
