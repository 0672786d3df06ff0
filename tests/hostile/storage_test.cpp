// Storage that fails: result files that cannot be created, writes that do
// not reach the disk, a console that cannot be written. Every case must end
// without a crash and name the file on standard error. A result file that
// cannot be created or written leaves the set incomplete: status 2, and the
// directory exactly as it was, an earlier complete result included, with no
// temporary file left. The console is not a result file: status 1.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

namespace fs = std::filesystem;

const std::string ANSWERS = "1\n2\n20 0.04\n2000 0.04\n60\n1\n1\n0.05\n";
const char* const FATIGUE = "random_Q10_b4.txt";
const char* const STOPPED = "kolmaren: the run was stopped\n";
// The size of a.int for ANSWERS, counted by hand: one row a hertz from
// 20 to 1999 Hz, each the frequency with six decimals, a blank, the level
// 0.04 right-aligned in 10 characters and the line end: 80 rows of 9 + 12
// characters, 900 of 10 + 12 and 1000 of 11 + 12.
constexpr rlim_t A_INT_BYTES = 80 * 21 + 900 * 22 + 1000 * 23;

struct StorageCase {
  std::string name;
  std::function<void(const fs::path&)> prepare;
  std::function<bool()> setup;  // in the child, before the program starts
  bool console_to_full_device;
  int status;
  std::string errors;  // standard error, exactly
  bool needs_unprivileged_user = false;  // the directory is read-only only for others
};

// Line counts of a complete run of ANSWERS.
const std::vector<std::pair<std::string, int>> COMPLETE = {
    {"a.psd", 2},       {"vrs.in", 2},         {"a.int", 1980}, {"vrs.txt", 264},
    {"tsvrs.txt", 264}, {"rd_vrs.txt", 264}, {FATIGUE, 264},  {"vrs.out", 280}};

// Something in a result file's place that is not a regular file; an earlier
// result's file of that name steps aside first.
auto folder(const char* name) {
  return [=](const fs::path& work) {
    fs::remove(work / name);
    fs::create_directory(work / name);
  };
}
auto full_device(const char* name) {
  return [=](const fs::path& work) {
    fs::remove(work / name);
    fs::create_symlink("/dev/full", work / name);
  };
}
auto fifo(const char* name) {
  return [=](const fs::path& work) {
    fs::remove(work / name);
    ASSERT_EQ(0, mkfifo((work / name).c_str(), 0644));
  };
}

// Files bigger than `bytes` cannot be written; SIGXFSZ is ignored so that
// the write fails with EFBIG instead of ending the program.
std::function<bool()> file_size_limit(rlim_t bytes) {
  return [bytes] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
}

std::vector<StorageCase> storage_cases() {
  return {
      {"read_only_directory",
       [](const fs::path& work) {
         fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
       },
       nullptr, false, 2,
       std::string("kolmaren: cannot create a.psd: Permission denied\n") + STOPPED, true},
      {"folder_named_vrs_out", folder("vrs.out"), nullptr, false, 2,
       std::string("kolmaren: cannot create vrs.out: Is a directory\n") + STOPPED},
      // The fatigue file is started after the questions, the others before.
      {"folder_named_like_the_fatigue_file", folder(FATIGUE), nullptr, false, 2,
       std::string("kolmaren: cannot create random_Q10_b4.txt: Is a directory\n") + STOPPED},
      // A device or a FIFO in a result file's place is neither written
      // through nor replaced by a file.
      {"full_device_named_a_psd", full_device("a.psd"), nullptr, false, 2,
       std::string("kolmaren: cannot create a.psd: it is a character device, not a regular file\n") +
           STOPPED},
      {"full_device_named_like_the_fatigue_file", full_device(FATIGUE), nullptr, false, 2,
       std::string("kolmaren: cannot create random_Q10_b4.txt: it is a character device, not a "
                   "regular file\n") +
           STOPPED},
      {"fifo_named_vrs_out", fifo("vrs.out"), nullptr, false, 2,
       std::string("kolmaren: cannot create vrs.out: it is a FIFO, not a regular file\n") + STOPPED},
      {"file_size_limit", nullptr, file_size_limit(10000), false, 2,
       "kolmaren: cannot write a.int: File too large\n"},
      // Only a.int's last byte is refused, as the file is closed.
      {"file_size_limit_one_byte_short", nullptr, file_size_limit(A_INT_BYTES - 1), false, 2,
       "kolmaren: cannot finish writing a.int: File too large\n"},
      {"console_on_a_full_disk", nullptr, nullptr, true, 1,
       "kolmaren: cannot write the console output: No space left on device\n"},
  };
}

// An earlier complete result of the same answers, as it stood before: every
// file's text differs from what the run would write.
void write_earlier_result(const fs::path& work) {
  for (const auto& [name, lines] : COMPLETE) write_file(work / name, "earlier " + name + "\n");
}

// Failure messages name the row.
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

// Each case in an empty directory and in one holding an earlier result.
class Storage : public ::testing::TestWithParam<std::tuple<StorageCase, bool>> {};

TEST_P(Storage, FailureIsNamedWithItsStatus) {
  const auto& [c, earlier] = GetParam();
  const TempDir work;
  Child child{.program = KOLMAREN_BINARY, .directory = work.path(), .input = ANSWERS};
  child.setup = c.setup;
  if (c.console_to_full_device) child.output_path = "/dev/full";
  // Root writes into any directory: run as a user the permissions apply to.
  child.permissions_apply = c.needs_unprivileged_user;
  if (earlier) write_earlier_result(work.path());
  if (c.prepare) c.prepare(work.path());
  const std::map<std::string, std::string> before = snapshot(work.path());

  const ChildResult outcome = run_child(child);
  if (!outcome.not_set_up.empty()) GTEST_SKIP() << outcome.not_set_up;

  ASSERT_FALSE(outcome.timed_out) << "no end within the time limit";
  ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(c.status, outcome.status);
  EXPECT_EQ(c.errors, outcome.err);
  if (c.status == 2) {
    EXPECT_EQ(before, snapshot(work.path())) << "the directory changed";
    return;
  }
  std::vector<std::string> names;
  for (const auto& [name, count] : COMPLETE) {
    names.push_back(name);
    const fs::path path = work.path() / name;
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << name;
    EXPECT_EQ(count, count_lines(read_file(path))) << name;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, listing(work.path())) << "only the result files";
}

INSTANTIATE_TEST_SUITE_P(Cases, Storage,
                         ::testing::Combine(::testing::ValuesIn(storage_cases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<StorageCase, bool>>& row) {
                           return std::get<0>(row.param).name +
                                  (std::get<1>(row.param) ? "_over_an_earlier_result" : "");
                         });

}  // namespace
}  // namespace kolmaren::test_support
