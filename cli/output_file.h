// Outputs written whole or not at all. Every file and directory a program
// makes is written under a temporary name beside its destination and takes
// the destination's name only when complete, so a full disk, a crash or a
// refused write leaves the earlier result as it was and no debris.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaren::cli {

enum class OutputKind { file, directory };

// Why `destination` cannot take a program's output, in one line starting
// "cannot write DESTINATION: "; empty when it can. Checked before any work:
// the folder it goes into exists and may be written in, a file is not due
// where a directory is (or the other way round), and the output would not
// replace one of `inputs` (files or directories the program reads; a
// directory output may not be or hold one of them).
std::string check_output_path(const std::filesystem::path& destination, OutputKind kind,
                              const std::vector<std::filesystem::path>& inputs = {});

// A name beside `destination`, in the same folder, that no other writer
// uses: ".NAME.tmp-PID-N".
std::filesystem::path temporary_beside(const std::filesystem::path& destination);

// Writes `contents` to a temporary file beside `destination`, pushes it to
// the disk and renames it into place. Empty on success, else the reason in
// one line ("cannot write FILE: No space left on device"); then the earlier
// file is as it was and the temporary one removed.
std::string write_file_atomically(const std::filesystem::path& destination, std::string_view contents);

// Moves a complete file, written by another hand (gnuplot) under a name from
// temporary_beside(), into place; removes it on failure. Empty or the reason.
std::string put_in_place(const std::filesystem::path& temporary, const std::filesystem::path& destination);

// A directory written whole or not at all: its files go into path(), a
// fresh directory beside the destination, and commit() puts it in place.
// Destroyed uncommitted, it removes what was written.
class OutputDirectory {
 public:
  explicit OutputDirectory(const std::filesystem::path& destination);
  ~OutputDirectory();
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  // Why the temporary directory could not be made; empty when it was.
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return temporary_; }
  const std::filesystem::path& destination() const { return destination_; }

  // Puts the new directory in the destination's place. Entries of an earlier
  // destination that the new one lacks are carried into it where
  // `carry_over(name)` is true (a picture the user drew there) and removed
  // with the earlier directory otherwise. Empty on success, else the reason;
  // then the earlier destination is as it was.
  std::string commit(const std::function<bool(const std::string& name)>& carry_over);

 private:
  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  std::string error_;
  bool committed_ = false;
};

}  // namespace kolmaren::cli
