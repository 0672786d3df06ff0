#include "output/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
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
  // A new name; any other trouble with the path the creation meets and names.
  if (::stat(path.c_str(), &there) != 0) return {};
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
  // Named before it is made, so that a signal in between removes it too.
  std::snprintf(file.temporary, sizeof file.temporary, "%s",
                cli::temporary_beside(file.destination).c_str());
  errno = 0;
  const int fd = ::open(file.temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    keep_failure(files, id, FileFailure::Step::create, errno);
    file.temporary[0] = '\0';
    return false;
  }
  keep_permissions(fd, file.destination);
  file.stream = ::fdopen(fd, "w");
  if (file.stream == nullptr) {
    keep_failure(files, id, FileFailure::Step::create, errno);
    ::close(fd);
    ::unlink(file.temporary);
    file.temporary[0] = '\0';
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

// Safe in a signal handler: unlink only.
void remove_temporaries(OutputFiles& files) {
  for (OutputFile& file : files.entry) {
    if (file.temporary[0] == '\0') continue;
    ::unlink(file.temporary);
    file.temporary[0] = '\0';
  }
}

// Signals that end the program by default and may come while the result
// files are written.
constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

OutputFiles* files_to_clean = nullptr;

extern "C" void remove_temporaries_and_reraise(int signal_number) {
  if (files_to_clean != nullptr) remove_temporaries(*files_to_clean);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// While the files take their names, a signal waits: removing the
// temporaries half-way would remove earlier files exchanged into them.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : FATAL_SIGNALS) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// How a file took its destination's name, so that it can be undone.
enum class Placed { not_yet, exchanged, new_name, replaced };

// Exchanged with the earlier file where there is one (the earlier file then
// holds the temporary name until all are placed); renamed where the name is
// new or the file system cannot exchange.
Placed place(const OutputFile& file) {
  const char* from = file.temporary;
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
  const char* from = file.temporary;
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
  const SignalsHeld held;
  Placed placed[RESULT_FILE_COUNT] = {};
  for (int id = 0; id < RESULT_FILE_COUNT; ++id) {
    if (files.entry[id].temporary[0] == '\0') continue;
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

void remove_temporaries_on_fatal_signals(OutputFiles& files) {
  files_to_clean = &files;
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_reraise;
  sigemptyset(&action.sa_mask);
  for (int signal_number : FATAL_SIGNALS) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
  }
}

bool has_failed(const OutputFiles& files) {
  return files.first_failure.step != FileFailure::Step::none;
}

}  // namespace kolmaren
