// Many runs through existing engines, with the README's own commands: each
// command block of the README's "Many runs" section is taken from README.md
// and run by bash in a fresh directory holding a folder of PSDs, the built
// programs first on the PATH. Every run directory made in the batch must be
// byte for byte the run kolmaren makes alone on the same PSD, hold nothing
// of another run, and have its row in the summary; damaged PSDs are named
// with their file while the others finish.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace kolmaren::test_support {
namespace {

const fs::path SOURCE = KOLMAREN_SOURCE_DIR;
const fs::path BUILD = fs::path(KOLMAREN_BINARY).parent_path();
const std::vector<std::string> PARAMETERS = {"--duration", "60", "--exponent", "4", "--q", "10"};
constexpr auto BATCH_LIMIT = std::chrono::seconds(500);

// The commands of one README block, continuation lines joined. The block is
// the first ```sh block after the marker line.
std::vector<std::string> readme_commands(const std::string& marker) {
  std::istringstream readme(read_file(SOURCE / "README.md"));
  std::string line;
  while (std::getline(readme, line) && line != "<!-- batch: " + marker + " -->") {
  }
  while (std::getline(readme, line) && line != "```sh") {
  }
  std::vector<std::string> commands;
  std::string command;
  while (std::getline(readme, line) && line != "```") {
    const bool continued = !line.empty() && line.back() == '\\';
    command += continued ? line.substr(0, line.size() - 1) : line;
    if (!continued) {
      commands.push_back(command);
      command.clear();
    }
  }
  return commands;
}

// Typical PSDs of a campaign: a ramp up from 20 Hz, a plateau, a roll-off to
// 2000 Hz, each channel with its own levels and corners.
std::string typical_psd(int k) {
  const double plateau = 0.005 * (1 + k % 9);
  const double low = 50.0 + 10.0 * (k % 7);
  const double high = 500.0 + 50.0 * (k % 11);
  std::ostringstream text;
  text << 20 << " " << plateau / (1 + k % 4) << "\n"
       << low << " " << plateau << "\n"
       << high << " " << plateau << "\n";
  if (k % 3 == 0) text << (high + 2000.0) / 2 << " " << plateau / 2 << "\n";
  text << 2000 << " " << plateau / (2 + k % 5) << "\n";
  return text.str();
}

// Names that sort otherwise than they were made (13 shares no factor with
// the counts used), with a blank in some.
std::vector<std::string> make_psds(const fs::path& folder, int count, bool blanks) {
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) {
    const std::string name = "ch" + std::to_string((k * 13 + 5) % count) +
                             (blanks && k % 5 == 0 ? " flight " : "_flight") +
                             std::to_string(k % 3) + ".psd";
    write_file(folder / name, typical_psd(k));
    names.push_back(name);
  }
  return names;
}

std::map<std::string, std::string> batch_environment(const std::string& parallel_options) {
  const char* path = std::getenv("PATH");
  return {{"PATH", BUILD.string() + ":" + (path ? path : "/usr/bin:/bin")},
          {"PARALLEL", parallel_options},
          {"LC_ALL", "C"}};
}

// Why the batch commands cannot run here; empty when GNU parallel is on
// the PATH.
std::string without_parallel() {
  const ChildResult found = run_child({.program = "/bin/sh", .args = {"-c", "command -v parallel"}});
  return found.status == 0 ? "" : "GNU parallel is not installed (scripts/install-packages.sh installs it)";
}

ChildResult run_command(const fs::path& work, const std::string& command,
                        const std::map<std::string, std::string>& environment) {
  return run_child({.program = "/bin/bash",
                    .args = {"-c", command},
                    .directory = work,
                    .environment = environment,
                    .limit = BATCH_LIMIT});
}

// The run kolmaren makes alone of psds/NAME, in alone/NAME.
void run_alone(const fs::path& work, const std::string& name) {
  std::vector<std::string> args = {"--psd", "psds/" + name, "--out-dir", "alone/" + name};
  args.insert(args.end(), PARAMETERS.begin(), PARAMETERS.end());
  const ChildResult alone = run_child({.program = KOLMAREN_BINARY, .args = args, .directory = work});
  EXPECT_EQ(0, alone.status) << alone.err;
}

// runs/NAME holds the files of the run made alone, byte for byte, and
// nothing else.
void expect_same_as_alone(const fs::path& work, const std::string& name) {
  SCOPED_TRACE(name);
  run_alone(work, name);
  const fs::path made = work / "runs" / name;
  const fs::path alone = work / "alone" / name;
  const std::vector<std::string> files = listing(alone);
  ASSERT_EQ(8u, files.size());
  ASSERT_EQ(files, listing(made));
  for (const std::string& file : files)
    EXPECT_EQ(read_file(alone / file), read_file(made / file)) << file;
}

// The overall acceleration as vrs.out prints it.
std::string overall_grms(const fs::path& run) {
  std::istringstream report(read_file(run / "vrs.out"));
  std::string line;
  while (std::getline(report, line)) {
    const auto at = line.find("Overall acceleration =");
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at + 22));
    std::string value;
    fields >> value;
    return value;
  }
  return "";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One summary row per PSD, in the order of `ls psds`, each complete, with
// the run's own overall acceleration.
void expect_summary_rows(const fs::path& work, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  const std::vector<std::string> rows = lines_of(read_file(work / "summary.csv"));
  ASSERT_EQ(names.size() + 1, rows.size());
  EXPECT_TRUE(rows[0].starts_with("run,overall_grms,"));
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string run = "runs/" + names[i];
    SCOPED_TRACE(run);
    EXPECT_TRUE(rows[i + 1].starts_with(run + "," + overall_grms(work / run) + ",")) << rows[i + 1];
    EXPECT_TRUE(rows[i + 1].ends_with(",complete")) << rows[i + 1];
  }
}

TEST(OneMachine, FortyPsdsAsRunsMadeAloneWithTheirSummaryRows) {
  if (const std::string why = without_parallel(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> commands = readme_commands("one machine");
  ASSERT_EQ(2u, commands.size());
  const TempDir work;
  const std::vector<std::string> names = make_psds(work / "psds", 40, true);
  const auto environment = batch_environment("--jobs 2");
  const ChildResult batch = run_command(work.path(), commands[0], environment);
  ASSERT_TRUE(batch.exited) << batch.err;
  EXPECT_EQ(0, batch.status) << batch.err;
  EXPECT_EQ("", batch.err);
  const ChildResult summary = run_command(work.path(), commands[1], environment);
  EXPECT_EQ(0, summary.status) << summary.err;
  for (const std::string& name : names) expect_same_as_alone(work.path(), name);
  expect_summary_rows(work.path(), names);
}

TEST(OneMachine, DamagedPsdsAreNamedAndTheOthersFinish) {
  if (const std::string why = without_parallel(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> commands = readme_commands("one machine");
  ASSERT_EQ(2u, commands.size());
  const TempDir work;
  const std::vector<std::string> good = make_psds(work / "psds", 8, false);
  write_file(work / "psds/heading_only.psd", "Freq(Hz) Level(G^2/Hz)\n");
  write_file(work / "psds/empty.psd", "");
  write_file(work / "psds/comma.psd", "20,0.01\n2000,0.01\n");
  fs::create_directory(work / "psds/folder.psd");
  const std::vector<std::string> damaged = {"comma.psd", "empty.psd", "folder.psd",
                                            "heading_only.psd"};
  const auto environment = batch_environment("--jobs 2");
  const ChildResult batch = run_command(work.path(), commands[0], environment);
  ASSERT_TRUE(batch.exited);
  // parallel's status: how many runs did not end with status 0.
  EXPECT_EQ(static_cast<int>(damaged.size()), batch.status) << batch.err;
  for (const std::string& name : damaged)
    EXPECT_NE(std::string::npos, batch.err.find("psds/" + name + "\tkolmaren: "))
        << name << " is not named:\n" << batch.err;
  for (const std::string& line : lines_of(batch.err))
    EXPECT_TRUE(line.starts_with("psds/")) << "a message without its PSD: " << line;
  for (const std::string& name : good) expect_same_as_alone(work.path(), name);

  const ChildResult summary = run_command(work.path(), commands[1], environment);
  EXPECT_EQ(1, summary.status) << summary.err;
  const std::string csv = read_file(work / "summary.csv");
  for (const std::string& name : damaged)
    EXPECT_NE(std::string::npos, csv.find("\nruns/" + name + ",,,,,,,,,,,,damaged: runs/" + name))
        << name << csv;
}

// A worker for parallel --sshlogin: the one .ci/run started (its ssh_config
// in KOLMAREN_SSH_WORKER), or one started here when sshd and rsync are
// installed; why not otherwise.
class SshWorker {
 public:
  explicit SshWorker(const fs::path& dir) : dir_(dir) {
    if (const char* given = std::getenv("KOLMAREN_SSH_WORKER")) {
      config_ = given;
      return;
    }
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/rsync"}) {
      if (access(tool, X_OK) != 0) {
        why_not_ = std::string(tool) + " is not installed (.ci/run installs openssh-server and rsync)";
        return;
      }
    }
    // sshd's first login can take long on a busy machine.
    const ChildResult start =
        run_child({.program = (SOURCE / "tests/batch/ssh_worker.sh").string(),
                   .args = {"start", dir_.string()},
                   .limit = std::chrono::seconds(90)});
    if (start.timed_out) {
      why_not_ = "no sshd could be started here: ssh_worker.sh start took more than 90 s";
      return;
    }
    if (!start.exited || start.status != 0) {
      why_not_ = "no sshd could be started here: " + start.err;
      return;
    }
    config_ = dir_ / "ssh_config";
    started_ = true;
  }
  ~SshWorker() {
    if (started_)
      run_child({.program = (SOURCE / "tests/batch/ssh_worker.sh").string(), .args = {"stop", dir_.string()}});
  }
  SshWorker(const SshWorker&) = delete;
  SshWorker& operator=(const SshWorker&) = delete;

  const std::string& why_not() const { return why_not_; }
  const fs::path& config() const { return config_; }

 private:
  fs::path dir_;
  fs::path config_;
  std::string why_not_;
  bool started_ = false;
};

TEST(ManyMachines, TheSameBatchThroughAnSshWorker) {
  const std::vector<std::string> commands = readme_commands("many machines");
  ASSERT_EQ(2u, commands.size());
  if (const std::string why = without_parallel(); !why.empty()) GTEST_SKIP() << why;
  const TempDir work;
  const SshWorker worker(work / "worker");
  if (!worker.why_not().empty()) GTEST_SKIP() << worker.why_not();
  const std::vector<std::string> names = make_psds(work / "psds", 40, false);
  write_file(work / "workers.txt", "4/kolmaren-worker\n");
  // The worker is this machine: its kolmaren is the one built here, on the
  // PATH parallel hands over.
  auto environment = batch_environment("--env PATH");
  environment["PARALLEL_SSH"] = "ssh -F " + worker.config().string();
  const ChildResult batch = run_command(work.path(), commands[0], environment);
  ASSERT_TRUE(batch.exited) << batch.err;
  EXPECT_EQ(0, batch.status) << batch.err;
  const ChildResult summary = run_command(work.path(), commands[1], environment);
  EXPECT_EQ(0, summary.status) << summary.err;
  for (const std::string& name : names) expect_same_as_alone(work.path(), name);
  expect_summary_rows(work.path(), names);
}

// Stands in for Slurm's sbatch where there is no cluster: every task of
// --array=FIRST-LAST runs the script in turn with its SLURM_ARRAY_TASK_ID.
const char* const FAKE_SBATCH = R"(#!/bin/bash
array=
while [[ $1 == --* ]]; do
  case $1 in --array=*) array=${1#--array=} ;; esac
  shift
done
script=$1; shift
status=0
for ((task = ${array%-*}; task <= ${array#*-}; task++)); do
  SLURM_ARRAY_TASK_ID=$task bash "$script" "$@" 2>"slurm-1_$task.log" || status=1
done
exit $status
)";

TEST(Slurm, TheArrayScriptRunsTheNthPsd) {
  const fs::path script = SOURCE / "scripts/kolmaren-array.sh";
  const ChildResult syntax = run_child({.program = "/bin/bash", .args = {"-n", script.string()}});
  EXPECT_EQ(0, syntax.status) << syntax.err;
  const std::string text = read_file(script);
  EXPECT_NE(std::string::npos, text.find("\n#SBATCH --ntasks=1\n"));
  EXPECT_NE(std::string::npos, text.find("SLURM_ARRAY_TASK_ID"));

  const TempDir work;
  std::vector<std::string> names = make_psds(work / "psds", 7, true);
  std::sort(names.begin(), names.end());
  fs::create_directory_symlink(SOURCE / "scripts", work / "scripts");
  const auto environment = batch_environment("");
  // Task N takes the N-th PSD in name order, and only that one.
  for (const int task : {1, 4, 7}) {
    auto task_environment = environment;
    task_environment["SLURM_ARRAY_TASK_ID"] = std::to_string(task);
    std::string command = "scripts/kolmaren-array.sh psds runs";
    for (const std::string& word : PARAMETERS) command += " " + word;
    const ChildResult run = run_command(work.path(), command, task_environment);
    EXPECT_EQ(0, run.status) << run.err;
    ASSERT_TRUE(fs::exists(work / "runs" / names[static_cast<size_t>(task - 1)])) << task;
    EXPECT_EQ(static_cast<size_t>(task == 1 ? 1 : task == 4 ? 2 : 3), listing(work / "runs").size());
  }
  for (const int task : {0, 8}) {
    auto task_environment = environment;
    task_environment["SLURM_ARRAY_TASK_ID"] = std::to_string(task);
    const ChildResult run =
        run_command(work.path(), "scripts/kolmaren-array.sh psds runs --duration 60 --exponent 4 --q 10",
                    task_environment);
    EXPECT_EQ(2, run.status) << "task " << task;
  }
  fs::remove_all(work / "runs");

  // The README's commands, with the stand-in for sbatch.
  write_file(work / "bin/sbatch", FAKE_SBATCH);
  fs::permissions(work / "bin/sbatch", fs::perms::owner_all);
  auto readme_environment = environment;
  readme_environment["PATH"] = (work / "bin").string() + ":" + environment.at("PATH");
  const std::vector<std::string> commands = readme_commands("slurm");
  ASSERT_EQ(3u, commands.size());
  // One shell for the block: the count of its first line is used by the next.
  std::string block = "set -e\n";
  for (const std::string& command : commands) block += command + "\n";
  const ChildResult steps = run_command(work.path(), block, readme_environment);
  ASSERT_TRUE(steps.exited);
  EXPECT_EQ(0, steps.status) << block << steps.err;
  for (const std::string& name : names) expect_same_as_alone(work.path(), name);
  expect_summary_rows(work.path(), names);
}

}  // namespace
}  // namespace kolmaren::test_support
