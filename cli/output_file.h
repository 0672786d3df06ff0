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
// the destination is a new name, or a regular file (a file output) or a
// directory (a directory output), links followed: never a FIFO, a device or
// a socket, which writing would replace or block on; the folder it goes
// into exists and may be written in; and the output would not replace one
// of `inputs` (files or directories the program reads, compared as places:
// "acc", "./acc/" and a link to acc are one; no output may be or lie inside
// one of them, and a directory output may not hold one). A program that
// draws into its run's folder by design gives that folder's files, not the
// folder.
std::string check_output_path(const std::filesystem::path& destination, OutputKind kind,
                              const std::vector<std::filesystem::path>& inputs = {});

// Whether two paths are one place: the same file by device and inode where
// both exist, else the same path once absolute, with links, "." and ".."
// resolved as far as it exists and no trailing separator ("acc", "./acc/").
bool same_place(const std::filesystem::path& a, const std::filesystem::path& b);

// One output of a program run: where it goes and the option that names it.
struct Output {
  std::filesystem::path path;
  OutputKind kind = OutputKind::file;
  std::string option;  // "--csv", "-o", ...: names it in messages
};

// Every output of a program run checked at once, before any work: each as
// check_output_path does, and no two in one place (nor a file inside a
// directory output, which the directory's commit would sweep away).
std::string check_outputs(const std::vector<Output>& outputs, const std::vector<std::filesystem::path>& inputs);

// A name beside `destination`, in the same folder, that no other writer
// uses: ".NAME.tmp-PID-N". The name is remembered until put_in_place, the
// failure of write_file_atomically or OutputDirectory's end forgets it: a
// SIGINT, SIGTERM or SIGHUP meanwhile removes it (a directory with what it
// holds) before the program dies of the signal, so an interrupted program
// leaves no debris. The handlers are set for signals whose action is still
// the default; a program with handlers of its own calls
// remove_temporaries_now() from them.
std::filesystem::path temporary_beside(const std::filesystem::path& destination);

// Removes every temporary still remembered. Async-signal-safe.
void remove_temporaries_now();

// Forgets a temporary that its writer removed or renamed itself.
void forget_temporary(const std::filesystem::path& temporary);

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
