#include "cli/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstring>

namespace kolmaren::cli {
namespace fs = std::filesystem;
namespace {

// "dir/" and "dir" are the same destination.
fs::path without_trailing_slash(const fs::path& path) {
  return path.has_filename() || !path.has_parent_path() ? path : path.parent_path();
}

fs::path folder_of(const fs::path& path) {
  const fs::path folder = without_trailing_slash(path).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

std::string cannot(const fs::path& destination, const std::string& why) {
  return "cannot write " + destination.string() + ": " + why;
}

std::string system_error(int error) { return std::strerror(error); }

// A path as a place: absolute, links and "." / ".." resolved as far as the
// path exists, no trailing separator.
fs::path place_of(const fs::path& path) {
  std::error_code error;
  fs::path full = fs::weakly_canonical(fs::absolute(path, error), error).lexically_normal();
  if (error) full = fs::absolute(path, error).lexically_normal();
  return without_trailing_slash(full);
}

// Whether `inner` lies inside `outer` (not the same place).
bool lies_within(const fs::path& inner, const fs::path& outer) {
  const fs::path in = place_of(inner);
  const fs::path out = place_of(outer);
  if (in == out) return false;
  auto [end_out, end_in] = std::mismatch(out.begin(), out.end(), in.begin(), in.end());
  return end_out == out.end();
}

// What kind of thing a status names, for a refusal; empty for a regular
// file, a directory or nothing at all.
std::string special_kind(fs::file_type type) {
  switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::unknown: return "a file of unknown kind";
    default: return {};
  }
}

// Why the destination itself cannot be replaced by an output of this kind:
// writing onto a device or FIFO would block or replace the node, and a
// directory output renamed onto a link would replace the link.
std::string destination_problem(const fs::path& destination, OutputKind kind) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(destination, error);
  const fs::file_status target = fs::status(destination, error);
  const bool link = fs::is_symlink(own);
  if (const std::string special = special_kind(target.type()); !special.empty()) {
    return (link ? "it is a link to " : "it is ") + special + ", not a regular file";
  }
  if (kind == OutputKind::file && fs::is_directory(target)) return "it is a directory";
  if (kind == OutputKind::directory && fs::exists(target) && !fs::is_directory(target)) {
    return "it is a file, not a directory";
  }
  if (kind == OutputKind::directory && link) return "it is a symbolic link; name the directory itself";
  return {};
}

std::string write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return system_error(written < 0 ? errno : ENOSPC);
    contents.remove_prefix(static_cast<size_t>(written));
  }
  if (::fsync(fd) != 0 && errno != EINVAL) return system_error(errno);
  return {};
}

// Moves every entry of `from` named in `names` into `to`; on failure moves
// back the ones moved and says why.
std::string move_entries(const fs::path& from, const fs::path& to, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (::rename((from / names[i]).c_str(), (to / names[i]).c_str()) != 0) {
      const std::string why = system_error(errno);
      for (size_t back = 0; back < i; ++back) ::rename((to / names[back]).c_str(), (from / names[back]).c_str());
      return "cannot keep " + (from / names[i]).string() + ": " + why;
    }
  }
  return {};
}

// The temporaries alive at this moment, for the signal handler to remove.
// Slots, not a container: the handler may only read plain memory. A program
// has a handful at once (its outputs, gnuplot's pictures, the files of an
// output directory); beyond the slots a temporary is simply not removed on
// a signal.
constexpr int TEMPORARY_SLOTS = 64;
constexpr std::size_t TEMPORARY_PATH_BYTES = 4096;  // PATH_MAX on Linux
enum SlotState : int { FREE, FILLING, LIVE };
struct TemporarySlot {
  std::atomic<int> state{FREE};
  char path[TEMPORARY_PATH_BYTES];
};
TemporarySlot live_temporaries[TEMPORARY_SLOTS];
constexpr int CLEANED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
// Folders inside a temporary directory removed on a signal, at most this
// deep (an output directory's channel folders are one level down).
constexpr int REMOVAL_DEPTH = 4;
constexpr int REMOVAL_PASSES = 3;

void remove_directory_at(int parent, const char* name, int depth);

// Removes the entries of the open directory `fd`, folders `depth` deep,
// with calls a signal handler may make (no opendir, which allocates).
void remove_entries(int fd, int depth) {
  alignas(8) char buffer[4096];
  for (;;) {
    const long bytes = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (bytes <= 0) return;
    // Each record: inode (8 bytes), offset (8), its length (2), type (1),
    // then the name.
    for (long offset = 0; offset < bytes;) {
      const char* record = buffer + offset;
      unsigned short length = 0;
      std::memcpy(&length, record + 16, sizeof length);
      if (length == 0) return;
      offset += length;
      const char* entry = record + 19;
      if (entry[0] == '.' && (entry[1] == '\0' || (entry[1] == '.' && entry[2] == '\0'))) continue;
      if (::unlinkat(fd, entry, 0) != 0 && depth > 0) remove_directory_at(fd, entry, depth - 1);
    }
  }
}

// Removes a directory and what it holds. Entries removed while the
// directory is read may hide others: it is read again from the start until
// it goes.
void remove_directory_at(int parent, const char* name, int depth) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  for (int pass = 0; pass < REMOVAL_PASSES; ++pass) {
    ::lseek(fd, 0, SEEK_SET);
    remove_entries(fd, depth);
    if (::unlinkat(parent, name, AT_REMOVEDIR) == 0) break;
  }
  ::close(fd);
}

void remove_temporary(const char* path) {
  if (::unlink(path) == 0 || errno == ENOENT) return;
  remove_directory_at(AT_FDCWD, path, REMOVAL_DEPTH);
}

extern "C" void remove_temporaries_and_die(int signal_number) {
  const int saved = errno;
  remove_temporaries_now();
  errno = saved;
  // The action is the default again (SA_RESETHAND): the signal, blocked
  // while this runs, ends the program as it would have.
  ::raise(signal_number);
}

// Sets the handler once, for each signal still at its default action.
void watch_signals() {
  static std::atomic<bool> watching{false};
  if (watching.exchange(true)) return;
  for (const int signal_number : CLEANED_SIGNALS) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_die;
    sigemptyset(&action.sa_mask);
    for (const int other : CLEANED_SIGNALS) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

// A slot whose temporary is gone (removed by a writer that does not
// forget it) is free again.
void reclaim_slots() {
  for (TemporarySlot& slot : live_temporaries) {
    struct stat status {};
    if (slot.state.load() == LIVE && ::lstat(slot.path, &status) != 0 && errno == ENOENT) {
      int live = LIVE;
      slot.state.compare_exchange_strong(live, FREE);
    }
  }
}

bool take_slot(const std::string& path) {
  for (TemporarySlot& slot : live_temporaries) {
    int free = FREE;
    if (!slot.state.compare_exchange_strong(free, FILLING)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(LIVE);
    return true;
  }
  return false;
}

void remember_temporary(const fs::path& temporary) {
  std::error_code error;
  const std::string path = fs::absolute(temporary, error).string();
  if (error || path.size() >= TEMPORARY_PATH_BYTES) return;
  watch_signals();
  if (!take_slot(path)) {
    reclaim_slots();
    take_slot(path);
  }
}

}  // namespace

bool same_place(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error) && !error) return true;
  return place_of(a) == place_of(b);
}

std::string check_output_path(const fs::path& destination, OutputKind kind, const std::vector<fs::path>& inputs) {
  if (std::string why = destination_problem(destination, kind); !why.empty()) return cannot(destination, why);
  const fs::path folder = folder_of(destination);
  std::error_code error;
  const fs::file_status folder_status = fs::status(folder, error);
  if (folder_status.type() == fs::file_type::not_found) {
    return cannot(destination, "the folder " + folder.string() + " does not exist");
  }
  if (!fs::is_directory(folder_status)) return cannot(destination, folder.string() + " is not a folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return cannot(destination, "no permission to write in the folder " + folder.string());
  }
  // The input it would replace is named before the folder it would go into.
  for (const fs::path& input : inputs) {
    if (same_place(destination, input)) {
      return cannot(destination, "it is " + input.string() + ", which this program reads");
    }
  }
  for (const fs::path& input : inputs) {
    if (kind == OutputKind::directory && lies_within(input, destination)) {
      return cannot(destination, "it holds " + input.string() + ", which this program reads");
    }
    if (lies_within(destination, input)) {
      return cannot(destination, "it lies inside " + input.string() + ", which this program reads");
    }
  }
  return {};
}

std::string check_outputs(const std::vector<Output>& outputs, const std::vector<fs::path>& inputs) {
  for (const Output& output : outputs) {
    if (std::string problem = check_output_path(output.path, output.kind, inputs); !problem.empty()) return problem;
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const Output& a = outputs[j];
      const Output& b = outputs[i];
      if (same_place(a.path, b.path)) {
        return cannot(b.path, a.option + " and " + b.option + " both name it; give each output a name of its own");
      }
      for (const auto& [inner, outer] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        if (outer->kind == OutputKind::directory && lies_within(inner->path, outer->path)) {
          return cannot(inner->path, "it lies inside " + outer->path.string() + ", the directory " + outer->option +
                                         " writes whole");
        }
      }
    }
  }
  return {};
}

fs::path temporary_beside(const fs::path& destination) {
  static std::atomic<unsigned> count{0};
  const fs::path target = without_trailing_slash(destination);
  fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                               std::to_string(::getpid()) + "-" + std::to_string(count++));
  remember_temporary(temporary);
  return temporary;
}

void remove_temporaries_now() {
  for (TemporarySlot& slot : live_temporaries) {
    if (slot.state.load() == LIVE) remove_temporary(slot.path);
  }
}

void forget_temporary(const fs::path& temporary) {
  std::error_code error;
  const std::string path = fs::absolute(temporary, error).string();
  for (TemporarySlot& slot : live_temporaries) {
    if (slot.state.load() != LIVE || path != slot.path) continue;
    int live = LIVE;
    slot.state.compare_exchange_strong(live, FREE);
  }
}

std::string write_file_atomically(const fs::path& destination, std::string_view contents) {
  const fs::path temporary = temporary_beside(destination);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return cannot(destination, system_error(errno));
  std::string why = write_all(fd, contents);
  if (::close(fd) != 0 && why.empty()) why = system_error(errno);
  if (!why.empty()) {
    ::unlink(temporary.c_str());
    forget_temporary(temporary);
    return cannot(destination, why);
  }
  return put_in_place(temporary, destination);
}

std::string put_in_place(const fs::path& temporary, const fs::path& destination) {
  // Checked again at the last moment: a FIFO or device made in the
  // destination's place since the check is not replaced.
  std::error_code error;
  std::string why = special_kind(fs::symlink_status(destination, error).type());
  if (!why.empty()) {
    why = "it is " + why + ", not a regular file";
  } else if (::rename(temporary.c_str(), destination.c_str()) == 0) {
    forget_temporary(temporary);
    return {};
  } else {
    why = system_error(errno);
  }
  ::unlink(temporary.c_str());
  forget_temporary(temporary);
  return cannot(destination, why);
}

OutputDirectory::OutputDirectory(const fs::path& destination)
    : destination_(without_trailing_slash(destination)), temporary_(temporary_beside(destination_)) {
  if (::mkdir(temporary_.c_str(), 0777) != 0) {
    error_ = cannot(destination_, system_error(errno));
    committed_ = true;  // nothing of ours to remove
  }
}

OutputDirectory::~OutputDirectory() {
  if (committed_) return;
  std::error_code ignored;
  fs::remove_all(temporary_, ignored);
  forget_temporary(temporary_);
}

std::string OutputDirectory::commit(const std::function<bool(const std::string&)>& carry_over) {
  if (!error_.empty()) return error_;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(destination_, error);
  if (!fs::exists(status)) {
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return cannot(destination_, system_error(errno));
    forget_temporary(temporary_);
    committed_ = true;
    return {};
  }
  if (!fs::is_directory(status)) return cannot(destination_, "it is not a directory");

  std::vector<std::string> kept;
  for (fs::directory_iterator entry(destination_, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!fs::exists(fs::symlink_status(temporary_ / name)) && carry_over(name)) kept.push_back(name);
  }
  if (error) return cannot(destination_, "cannot read the earlier directory: " + error.message());
  if (std::string why = move_entries(destination_, temporary_, kept); !why.empty()) return cannot(destination_, why);

  // Swapped in one step where the file system can; else the earlier
  // directory steps aside for the moment it takes to rename the new one.
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) != 0) {
    const int exchange_error = errno;
    // Not removed on a signal while it holds the only complete result.
    const fs::path aside = temporary_beside(destination_);
    forget_temporary(aside);
    if ((exchange_error != EINVAL && exchange_error != ENOSYS) || ::rename(destination_.c_str(), aside.c_str()) != 0) {
      move_entries(temporary_, destination_, kept);
      return cannot(destination_, system_error(exchange_error));
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
      const std::string why = system_error(errno);
      ::rename(aside.c_str(), destination_.c_str());
      move_entries(temporary_, destination_, kept);
      return cannot(destination_, why);
    }
    forget_temporary(temporary_);
    remember_temporary(aside);
    temporary_ = aside;
  }
  // temporary_ now holds the earlier directory's remains.
  fs::remove_all(temporary_, error);
  forget_temporary(temporary_);
  committed_ = true;
  return {};
}

}  // namespace kolmaren::cli
