// Outputs written whole or not at all, and the check of an output path
// before any work. A full disk is a file size limit in this process (with
// SIGXFSZ ignored, the write fails with EFBIG as it would with ENOSPC).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/output_file.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::cli {
namespace {

namespace fs = std::filesystem;
using test_support::listing;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Files written while it lives are cut at `bytes`.
class FileSizeLimit {
 public:
  // Saves the current limits, then ignores SIGXFSZ before lowering the soft limit, so a write past
  // bytes fails with EFBIG instead of killing the test process; the hard limit stays, so the
  // destructor can raise the soft one back.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the handler, so no write can meet the default SIGXFSZ action while
  // the limit is still low.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, previous_handler_);
  }

 private:
  // Both soft and hard limits as found, restored whole.
  rlimit before_{};
  sighandler_t previous_handler_;
};

// Far above the 4096-byte limits below, so a limited write is cut partway.
const std::string BIG(100000, 'n');

TEST(OutputFile, ReplacesTheEarlierFileWhenComplete) {
  TempDir dir;
  write_file(dir / "table.csv", "earlier\n");
  EXPECT_EQ(write_file_atomically(dir / "table.csv", BIG), "");
  EXPECT_EQ(read_file(dir / "table.csv"), BIG);
  EXPECT_EQ(write_file_atomically(dir / "new.csv", "x"), "");
  // Only the two outputs are listed: no temporary is left beside them.
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"new.csv", "table.csv"}));
}

TEST(OutputFile, AFullDiskLeavesTheEarlierFileAndNoDebris) {
  TempDir dir;
  write_file(dir / "table.csv", "earlier\n");
  std::string error;
  {
    FileSizeLimit limit(4096);
    error = write_file_atomically(dir / "table.csv", BIG);
  }
  // The reason is the system's text for EFBIG after "cannot write PATH: "; the earlier content
  // survives and the cut temporary is gone.
  EXPECT_EQ(error, "cannot write " + (dir / "table.csv").string() + ": File too large");
  EXPECT_EQ(read_file(dir / "table.csv"), "earlier\n");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"table.csv"});
}

TEST(OutputFile, ADeviceThatTakesNothingIsAFailure) {
  // /dev/full takes no byte; the file put in place must never be that.
  TempDir dir;
  // /dev/full is a character device, so no file can be made under it; a missing folder refuses
  // likewise, and neither failure leaves anything in dir.
  EXPECT_NE(write_file_atomically("/dev/full/x", "text"), "");
  EXPECT_NE(write_file_atomically(dir / "missing" / "x.csv", "text"), "");
  EXPECT_TRUE(listing(dir.path()).empty());
}

// check_output_path gives "" where the output may go, else one line "cannot write DESTINATION:
// reason"; inputs holds a run directory and a file in it.
TEST(OutputPath, ProblemsFoundBeforeAnyWorkInOneLine) {
  TempDir dir;
  write_file(dir / "run" / "vrs.txt", "1 2\n");
  write_file(dir / "plain", "x");
  fs::create_directory(dir / "folder");
  struct Case {
    fs::path destination;
    OutputKind kind;
    std::string why;  // after "cannot write DESTINATION: "
  };
  const std::vector<fs::path> inputs = {dir / "run", dir / "run" / "vrs.txt"};
  // In turn: missing parent, parent a file, a directory (with or without trailing slash) asked as
  // a file, a file asked as a directory, a .. path resolving to an input (named as listed), an
  // input directory itself, a directory holding an input, and one lying inside an input.
  const Case cases[] = {
      {dir / "absent" / "x.csv", OutputKind::file, "the folder " + (dir / "absent").string() + " does not exist"},
      {dir / "plain" / "x.csv", OutputKind::file, (dir / "plain").string() + " is not a folder"},
      {dir / "folder", OutputKind::file, "it is a directory"},
      {dir / "folder/", OutputKind::file, "it is a directory"},
      {dir / "plain", OutputKind::directory, "it is a file, not a directory"},
      {dir / "run" / ".." / "run" / "vrs.txt", OutputKind::file,
       "it is " + (dir / "run" / "vrs.txt").string() + ", which this program reads"},
      {dir / "run", OutputKind::directory, "it is " + (dir / "run").string() + ", which this program reads"},
      {dir.path(), OutputKind::directory, "it holds " + (dir / "run").string() + ", which this program reads"},
      {dir / "run" / "tailored", OutputKind::directory,
       "it lies inside " + (dir / "run").string() + ", which this program reads"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_output_path(c.destination, c.kind, inputs), "cannot write " + c.destination.string() + ": " + c.why);
  }
  // Inside a directory that is an input, even a new name is refused.
  EXPECT_EQ(check_output_path(dir / "run" / "table.csv", OutputKind::file, inputs),
            "cannot write " + (dir / "run" / "table.csv").string() + ": it lies inside " + (dir / "run").string() +
                ", which this program reads");
  // What may be written; into a run's folder where only its files are inputs.
  EXPECT_EQ(check_output_path(dir / "run" / "table.csv", OutputKind::file, {dir / "run" / "vrs.txt"}), "");
  EXPECT_EQ(check_output_path(dir / "folder", OutputKind::directory, inputs), "");
  // With no inputs given, a relative new name in the working directory passes.
  EXPECT_EQ(check_output_path("relative-name", OutputKind::file), "");
}

// Destinations that are not a regular file, a directory or a new name:
// writing would block on them or replace the node. Each row names the
// node, how the output is asked for and the reason given.
TEST(OutputPath, NodesThatAreNotFilesAreRefusedLinksFollowed) {
  TempDir dir;
  // Every FIFO row depends on this node, so the test stops at once if it cannot be made.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", dir / "to-fifo");
  fs::create_symlink("/dev/null", dir / "to-null");
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "to-folder");
  write_file(dir / "plain", "x");
  fs::create_symlink(dir / "plain", dir / "to-plain");
  struct Row {
    const char* name;
    OutputKind kind;
    std::string why;  // empty: may be written
  };
  // A FIFO is refused whichever kind is asked; links are followed and named as links; a link to a
  // directory may not be the directory output, and asked as a file it meets the directory refusal;
  // a link to a regular file passes.
  const Row rows[] = {
      {"fifo", OutputKind::file, "it is a FIFO, not a regular file"},
      {"fifo", OutputKind::directory, "it is a FIFO, not a regular file"},
      {"to-fifo", OutputKind::file, "it is a link to a FIFO, not a regular file"},
      {"to-null", OutputKind::file, "it is a link to a character device, not a regular file"},
      {"to-folder", OutputKind::directory, "it is a symbolic link; name the directory itself"},
      {"to-folder", OutputKind::file, "it is a directory"},
      {"to-plain", OutputKind::file, ""},
      {"plain", OutputKind::file, ""},
      {"new-name", OutputKind::file, ""},
      {"new-name", OutputKind::directory, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path destination = dir / row.name;
    EXPECT_EQ(check_output_path(destination, row.kind),
              row.why.empty() ? "" : "cannot write " + destination.string() + ": " + row.why);
  }
  // /dev/full named directly is refused by its type.
  EXPECT_EQ(check_output_path("/dev/full", OutputKind::file),
            "cannot write /dev/full: it is a character device, not a regular file");
  // The checks left the FIFO a FIFO.
  EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo);
}

// An input is found however the output names it: another spelling, a link,
// a hard link (the same device and inode).
TEST(OutputPath, AnInputIsFoundUnderAnyName) {
  TempDir dir;
  write_file(dir / "run" / "vrs.txt", "1 2\n");
  write_file(dir / "takeoff.psd", "20 0.01\n2000 0.01\n");
  // same.psd shares device and inode with takeoff.psd, so the refusal names takeoff.psd, the input
  // as listed, not the destination's spelling.
  fs::create_hard_link(dir / "takeoff.psd", dir / "same.psd");
  fs::create_symlink(dir / "run", dir / "link-to-run");
  const std::vector<fs::path> inputs = {dir / "run", dir / "run" / "vrs.txt", dir / "takeoff.psd"};
  const std::string reads = ", which this program reads";
  const struct {
    fs::path destination;
    OutputKind kind;
    std::string why;
  } rows[] = {
      {dir / "." / "run" / "." / "vrs.txt", OutputKind::file, "it is " + (dir / "run" / "vrs.txt").string() + reads},
      {dir / "link-to-run" / "vrs.txt", OutputKind::file, "it is " + (dir / "run" / "vrs.txt").string() + reads},
      {dir / "same.psd", OutputKind::file, "it is " + (dir / "takeoff.psd").string() + reads},
      {dir / "run" / "", OutputKind::directory, "it is " + (dir / "run").string() + reads},
      {dir / "run" / "deeper" / "new", OutputKind::directory, "the folder " + (dir / "run" / "deeper").string() +
                                                                   " does not exist"},
  };
  // run with a trailing separator is still the input directory; in the last row the missing parent
  // run/deeper is the reason given, not that it lies inside run.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.destination.string());
    EXPECT_EQ(check_output_path(row.destination, row.kind, inputs), "cannot write " + row.destination.string() + ": " +
                                                                         row.why);
  }
}

// All of a run's outputs at once: no two in one place, no file inside a
// directory that is written whole.
TEST(OutputPath, OutputsOfOneRunMayNotShareAPlace) {
  TempDir dir;
  fs::create_directory(dir / "test");  // an earlier test run
  const fs::path table = dir / "table.csv";
  const struct {
    std::vector<Output> outputs;
    std::string error;
  } rows[] = {
      {{{table, OutputKind::file, "--csv"}, {dir / "." / "table.csv", OutputKind::file, "--report"}},
       "cannot write " + (dir / "." / "table.csv").string() + ": --csv and --report both name it; give each output a "
                                                              "name of its own"},
      {{{dir / "test", OutputKind::directory, "--out-dir"}, {dir / "test" / "r.html", OutputKind::file, "--report"}},
       "cannot write " + (dir / "test" / "r.html").string() + ": it lies inside " + (dir / "test").string() +
           ", the directory --out-dir writes whole"},
      {{{table, OutputKind::file, "--csv"}, {dir / "other.csv", OutputKind::file, "--phases-csv"}}, ""},
  };
  // No inputs are given here; the refusal names the later of two outputs sharing a place with both
  // options in their given order, and a file inside a directory output names the option that
  // writes that directory.
  for (const auto& row : rows) EXPECT_EQ(check_outputs(row.outputs, {}), row.error);
  // An output equal to an input is refused even though that path does not exist, so this match
  // needs no file on disk.
  EXPECT_EQ(check_outputs({{dir / "fifo-to-be", OutputKind::file, "--csv"}}, {dir / "fifo-to-be"}),
            "cannot write " + (dir / "fifo-to-be").string() + ": it is " + (dir / "fifo-to-be").string() +
                ", which this program reads");
}

// A FIFO made in the destination's place after the check is not replaced
// by the rename either.
TEST(OutputFile, AFifoInTheDestinationsPlaceStaysAFifo) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "late").c_str(), 0600), 0);
  // The FIFO exists before the write, and write_file_atomically refuses it on its own, without
  // check_output_path, leaving only the FIFO in dir.
  EXPECT_EQ(write_file_atomically(dir / "late", "text"),
            "cannot write " + (dir / "late").string() + ": it is a FIFO, not a regular file");
  EXPECT_EQ(fs::status(dir / "late").type(), fs::file_type::fifo);
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"late"});
}

// A signal that ends the program removes its temporaries first: a file
// being written and a directory with a file and a folder in it. The child
// ends by the signal itself, so its parent sees why it ended.
TEST(OutputFile, ASignalRemovesTheTemporariesBeforeTheProgramDies) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    // Each signal runs in its own child, since the signal ends that process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit is reached only if the signal did not end the child, which the parent then fails on;
    // it also skips the test framework's exit handlers in the child.
    if (child == 0) {
      // A temporary file beside table.csv and an uncommitted output directory with a nested folder
      // exist when raise sends the signal from inside.
      const fs::path file = temporary_beside(dir / "table.csv");
      write_file(file, "half");
      OutputDirectory run(dir / "run");
      write_file(run.path() / "vrs.txt", "1 2\n");
      write_file(run.path() / "channel" / "welch.psd", "1 2\n");
      ::raise(signal_number);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The same terminating signal shows the process still died by it after cleanup; the empty
    // listing shows the temporary file, the temporary directory and its nested contents all
    // removed.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_TRUE(listing(dir.path()).empty()) << listing(dir.path()).size();
  }
}

// An ignored signal stays ignored (nohup): the program goes on.
TEST(OutputFile, AnIgnoredSignalStaysIgnored) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // SIGHUP is ignored before any temporary exists; status 7 reports a successful atomic write
  // after the raise and 1 a failed one, so the parent tells them apart and from a death by signal.
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    const fs::path file = temporary_beside(dir / "table.csv");
    write_file(file, "half");
    ::raise(SIGHUP);
    ::_exit(write_file_atomically(dir / "table.csv", "whole") == "" ? 7 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(read_file(dir / "table.csv"), "whole");
}

TEST(OutputPath, AFolderWithoutWritePermission) {
  // Root passes permission checks, so the refusal could not be seen.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in every folder";
  TempDir dir;
  fs::create_directory(dir / "locked");
  // Read and search only: the folder can be listed and entered, but nothing can be created in it.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(check_output_path(dir / "locked" / "x", OutputKind::file),
            "cannot write " + (dir / "locked" / "x").string() + ": no permission to write in the folder " +
                (dir / "locked").string());
}

TEST(OutputDirectory, ANewDirectoryAppearsOnlyWhenCommitted) {
  TempDir dir;
  {
    // Writes go to out.path(), not to dir / "run", which appears only after commit; with no
    // earlier run the predicate has nothing to choose from.
    OutputDirectory out(dir / "run");
    ASSERT_EQ(out.error(), "");
    write_file(out.path() / "vrs.txt", "1 2\n");
    EXPECT_FALSE(fs::exists(dir / "run"));
    EXPECT_EQ(out.commit([](const std::string&) { return true; }), "");
  }
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"run"});
  EXPECT_EQ(read_file(dir / "run" / "vrs.txt"), "1 2\n");
}

TEST(OutputDirectory, ReplacesAnEarlierRunKeepingWhatTheCallerCarriesOver) {
  TempDir dir;
  write_file(dir / "run" / "vrs.txt", "earlier\n");
  write_file(dir / "run" / "random_Q10_b6p4.txt", "from the earlier run\n");
  write_file(dir / "run" / "kolmaren.svg", "<svg/>");
  {
    // A trailing slash still names the same directory.
    OutputDirectory out(dir / "run/");
    write_file(out.path() / "vrs.txt", "new\n");
    write_file(out.path() / "random_Q10_b4.txt", "new\n");
    // The predicate is asked about the earlier run's names: kolmaren.svg is carried over,
    // random_Q10_b6p4.txt is dropped, and the new vrs.txt wins over the earlier one.
    EXPECT_EQ(out.commit([](const std::string& name) { return !name.starts_with("random_"); }), "");
  }
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"run"});
  EXPECT_EQ(listing(dir / "run"), (std::vector<std::string>{"kolmaren.svg", "random_Q10_b4.txt", "vrs.txt"}));
  EXPECT_EQ(read_file(dir / "run" / "vrs.txt"), "new\n");
  EXPECT_EQ(read_file(dir / "run" / "kolmaren.svg"), "<svg/>");
}

TEST(OutputDirectory, AFailedWriteLeavesTheEarlierRunAndNoDebris) {
  TempDir dir;
  write_file(dir / "run" / "vrs.txt", "earlier\n");
  {
    OutputDirectory out(dir / "run");
    {
      FileSizeLimit limit(4096);
      // The write into the temporary directory fails; leaving the block without commit discards
      // that directory and keeps the earlier run as it was.
      EXPECT_NE(write_file_atomically(out.path() / "vrs.txt", BIG), "");
    }
    // Given up: never committed.
  }
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"run"});
  EXPECT_EQ(listing(dir / "run"), std::vector<std::string>{"vrs.txt"});
  EXPECT_EQ(read_file(dir / "run" / "vrs.txt"), "earlier\n");
}

TEST(OutputDirectory, NoTemporaryDirectoryWhereTheFolderIsMissing) {
  TempDir dir;
  // Both error() and commit report the missing parent.
  OutputDirectory out(dir / "absent" / "run");
  EXPECT_NE(out.error(), "");
  EXPECT_NE(out.commit([](const std::string&) { return true; }), "");
  EXPECT_TRUE(listing(dir.path()).empty());
}

}  // namespace
}  // namespace kolmaren::cli
