// Outputs written whole or not at all, and the check of an output path
// before any work. A full disk is a file size limit in this process (with
// SIGXFSZ ignored, the write fails with EFBIG as it would with ENOSPC).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit before_{};
  sighandler_t previous_handler_;
};

const std::string BIG(100000, 'n');

TEST(OutputFile, ReplacesTheEarlierFileWhenComplete) {
  TempDir dir;
  write_file(dir / "table.csv", "earlier\n");
  EXPECT_EQ(write_file_atomically(dir / "table.csv", BIG), "");
  EXPECT_EQ(read_file(dir / "table.csv"), BIG);
  EXPECT_EQ(write_file_atomically(dir / "new.csv", "x"), "");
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
  EXPECT_EQ(error, "cannot write " + (dir / "table.csv").string() + ": File too large");
  EXPECT_EQ(read_file(dir / "table.csv"), "earlier\n");
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"table.csv"});
}

TEST(OutputFile, ADeviceThatTakesNothingIsAFailure) {
  // /dev/full takes no byte; the file put in place must never be that.
  TempDir dir;
  EXPECT_NE(write_file_atomically("/dev/full/x", "text"), "");
  EXPECT_NE(write_file_atomically(dir / "missing" / "x.csv", "text"), "");
  EXPECT_TRUE(listing(dir.path()).empty());
}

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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_output_path(c.destination, c.kind, inputs), "cannot write " + c.destination.string() + ": " + c.why);
  }
  // What may be written.
  EXPECT_EQ(check_output_path(dir / "run" / "table.csv", OutputKind::file, inputs), "");
  EXPECT_EQ(check_output_path(dir / "run" / "tailored", OutputKind::directory, inputs), "");
  EXPECT_EQ(check_output_path(dir / "folder", OutputKind::directory, inputs), "");
  EXPECT_EQ(check_output_path("relative-name", OutputKind::file), "");
}

TEST(OutputPath, AFolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in every folder";
  TempDir dir;
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(check_output_path(dir / "locked" / "x", OutputKind::file),
            "cannot write " + (dir / "locked" / "x").string() + ": no permission to write in the folder " +
                (dir / "locked").string());
}

TEST(OutputDirectory, ANewDirectoryAppearsOnlyWhenCommitted) {
  TempDir dir;
  {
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
    OutputDirectory out(dir / "run/");
    write_file(out.path() / "vrs.txt", "new\n");
    write_file(out.path() / "random_Q10_b4.txt", "new\n");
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
  OutputDirectory out(dir / "absent" / "run");
  EXPECT_NE(out.error(), "");
  EXPECT_NE(out.commit([](const std::string&) { return true; }), "");
  EXPECT_TRUE(listing(dir.path()).empty());
}

}  // namespace
}  // namespace kolmaren::cli
