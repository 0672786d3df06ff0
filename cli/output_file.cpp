#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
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

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// Whether `inner` lies inside `outer` (both existing).
bool lies_within(const fs::path& inner, const fs::path& outer) {
  std::error_code error;
  const fs::path in = fs::canonical(inner, error);
  if (error) return false;
  const fs::path out = fs::canonical(outer, error);
  if (error) return false;
  auto [end_out, end_in] = std::mismatch(out.begin(), out.end(), in.begin(), in.end());
  return end_out == out.end();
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

}  // namespace

std::string check_output_path(const fs::path& destination, OutputKind kind, const std::vector<fs::path>& inputs) {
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
  const fs::file_status status = fs::status(destination, error);
  if (kind == OutputKind::file && fs::is_directory(status)) return cannot(destination, "it is a directory");
  if (kind == OutputKind::directory && fs::exists(status) && !fs::is_directory(status)) {
    return cannot(destination, "it is a file, not a directory");
  }
  for (const fs::path& input : inputs) {
    if (same_file(destination, input)) {
      return cannot(destination, "it is " + input.string() + ", which this program reads");
    }
    if (kind == OutputKind::directory && fs::is_directory(status) && lies_within(input, destination)) {
      return cannot(destination, "it holds " + input.string() + ", which this program reads");
    }
  }
  return {};
}

fs::path temporary_beside(const fs::path& destination) {
  static std::atomic<unsigned> count{0};
  const fs::path target = without_trailing_slash(destination);
  return target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(count++));
}

std::string write_file_atomically(const fs::path& destination, std::string_view contents) {
  const fs::path temporary = temporary_beside(destination);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return cannot(destination, system_error(errno));
  std::string why = write_all(fd, contents);
  if (::close(fd) != 0 && why.empty()) why = system_error(errno);
  if (!why.empty()) {
    ::unlink(temporary.c_str());
    return cannot(destination, why);
  }
  return put_in_place(temporary, destination);
}

std::string put_in_place(const fs::path& temporary, const fs::path& destination) {
  if (::rename(temporary.c_str(), destination.c_str()) == 0) return {};
  const std::string why = system_error(errno);
  ::unlink(temporary.c_str());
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
}

std::string OutputDirectory::commit(const std::function<bool(const std::string&)>& carry_over) {
  if (!error_.empty()) return error_;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(destination_, error);
  if (!fs::exists(status)) {
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return cannot(destination_, system_error(errno));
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
    const fs::path aside = temporary_beside(destination_);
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
    temporary_ = aside;
  }
  // temporary_ now holds the earlier directory's remains.
  fs::remove_all(temporary_, error);
  committed_ = true;
  return {};
}

}  // namespace kolmaren::cli
