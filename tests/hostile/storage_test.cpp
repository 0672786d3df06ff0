// Storage that fails: result files that cannot be created, writes that do
// not reach the disk, a console that cannot be written. Every case must end
// without a crash and name the file on standard error. A result file that
// cannot be created or written leaves the set incomplete: status 2. The
// console is not a result file: status 1.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>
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

constexpr int ABSENT = -1;

struct StorageCase {
  std::string name;
  std::function<void(const fs::path&)> prepare;
  std::function<bool()> setup;  // in the child, before the program starts
  bool console_to_full_device;
  int status;
  std::string errors;  // standard error, exactly
  std::vector<std::pair<std::string, int>> lines;  // result file, line count or ABSENT
  bool needs_unprivileged_user = false;  // the directory is read-only only for others
};

// Line counts of a complete run of ANSWERS.
std::vector<std::pair<std::string, int>> complete_except(const std::string& failed) {
  std::vector<std::pair<std::string, int>> lines = {
      {"a.psd", 2},      {"vrs.in", 2},     {"a.int", 1980}, {"vrs.txt", 264},
      {"tsvrs.txt", 264}, {"rd_vrs.txt", 264}, {FATIGUE, 264}, {"vrs.out", 280}};
  std::erase_if(lines, [&](const auto& entry) { return entry.first == failed; });
  return lines;
}

auto folder(const char* name) {
  return [=](const fs::path& work) { fs::create_directory(work / name); };
}
auto full_device(std::string name) {
  return [=](const fs::path& work) { fs::create_symlink("/dev/full", work / name); };
}

// Files bigger than this cannot be written; SIGXFSZ is ignored so that the
// write fails with EFBIG instead of ending the program.
bool small_file_limit() {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{10000, 10000};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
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
       std::string("kolmaren: cannot create a.psd: Permission denied\n") + STOPPED,
       {{"a.psd", ABSENT}, {"vrs.in", ABSENT}, {"vrs.out", ABSENT}, {FATIGUE, ABSENT}},
       true},
      // Created up to the one that fails, and left empty.
      {"folder_named_vrs_out", folder("vrs.out"), nullptr, false, 2,
       std::string("kolmaren: cannot create vrs.out: Is a directory\n") + STOPPED,
       {{"a.psd", 0}, {"a.int", 0}, {"vrs.txt", 0}, {"tsvrs.txt", 0}, {"vrs.in", ABSENT},
        {"rd_vrs.txt", ABSENT}, {FATIGUE, ABSENT}}},
      {"folder_named_like_the_fatigue_file", folder(FATIGUE), nullptr, false, 2,
       std::string("kolmaren: cannot create random_Q10_b4.txt: Is a directory\n") + STOPPED,
       {{"a.psd", 2}, {"vrs.in", 2}, {"a.int", 0}, {"vrs.txt", 0}, {"vrs.out", 3}}},
      // A few lines stay in the stream's buffer until the file is closed.
      {"a_psd_on_a_full_disk", full_device("a.psd"), nullptr, false, 2,
       "kolmaren: cannot finish writing a.psd: No space left on device\n",
       complete_except("a.psd")},
      {"vrs_txt_on_a_full_disk", full_device("vrs.txt"), nullptr, false, 2,
       "kolmaren: cannot write vrs.txt: No space left on device\n", complete_except("vrs.txt")},
      {"vrs_out_on_a_full_disk", full_device("vrs.out"), nullptr, false, 2,
       "kolmaren: cannot write vrs.out: No space left on device\n", complete_except("vrs.out")},
      // The fatigue file stays open over the exit key; it is flushed before.
      {"fatigue_file_on_a_full_disk", full_device(FATIGUE), nullptr, false, 2,
       "kolmaren: cannot write random_Q10_b4.txt: No space left on device\n",
       complete_except(FATIGUE)},
      {"file_size_limit", nullptr, small_file_limit, false, 2,
       "kolmaren: cannot write a.int: File too large\n", complete_except("a.int")},
      {"console_on_a_full_disk", nullptr, nullptr, true, 1,
       "kolmaren: cannot write the console output: No space left on device\n",
       complete_except("")},
  };
}

// Failure messages name the row.
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

class Storage : public ::testing::TestWithParam<StorageCase> {};

TEST_P(Storage, FailureIsNamedWithItsStatus) {
  const StorageCase& c = GetParam();
  const TempDir work;
  Child child{.program = KOLMAREN_BINARY, .directory = work.path(), .input = ANSWERS};
  child.setup = c.setup;
  if (c.console_to_full_device) child.output_path = "/dev/full";
  // Root writes into any directory: run as a user the permissions apply to.
  child.permissions_apply = c.needs_unprivileged_user;
  if (c.prepare) c.prepare(work.path());

  const ChildResult outcome = run_child(child);
  if (!outcome.not_set_up.empty()) GTEST_SKIP() << outcome.not_set_up;

  ASSERT_FALSE(outcome.timed_out) << "no end within the time limit";
  ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(c.status, outcome.status);
  EXPECT_EQ(c.errors, outcome.err);
  for (const auto& [name, count] : c.lines) {
    const fs::path path = work.path() / name;
    if (count == ABSENT) {
      EXPECT_FALSE(fs::exists(path)) << name;
    } else {
      ASSERT_TRUE(fs::exists(path)) << name;
      EXPECT_EQ(count, count_lines(read_file(path))) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Storage, ::testing::ValuesIn(storage_cases()),
                         [](const ::testing::TestParamInfo<StorageCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace kolmaren::test_support
