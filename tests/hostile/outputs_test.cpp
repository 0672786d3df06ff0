// Outputs that would replace an input, a node that is not a file, or each
// other, end to end against the companion programs: every row is refused
// before any work (status 2, the output named with what it would replace)
// and leaves every file of its folder as it was, nodes still nodes. Then
// the mission inputs that used to crash or come out confident, and an
// interrupted comparison that used to leave its temporaries behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

namespace fs = std::filesystem;

const std::vector<std::pair<double, double>> FIELD = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.005}};
const std::vector<std::pair<double, double>> DOUBLED = {{20, 0.02}, {80, 0.08}, {350, 0.08}, {2000, 0.01}};

// A mission of the three kinds of phase: a breakpoint file, one run, two.
const char* const MISSION =
    "q = 10\n"
    "exponents = [4]\n"
    "[[phase]]\nname = \"takeoff\"\npsd = \"takeoff.psd\"\nduration = 60\n"
    "[[phase]]\nname = \"cruise\"\nrun = \"acc\"\nduration = 600\n"
    "[[phase]]\nname = \"gusts\"\nruns = [\"acc\", \"acc2\"]\nstatistic = \"p95/50\"\nduration = 60\n";

// Every row's folder is a fresh copy of this one: kolmaren's runs are made
// once.
class Outputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world_ = new TempDir;
    KolmarenRun field;
    field.breakpoints = FIELD;
    field.exponents = {4.0, 6.4};
    ASSERT_EQ(make_kolmaren_run(KOLMAREN_BINARY, *world_ / "field", field), "");
    ASSERT_EQ(make_kolmaren_run(KOLMAREN_BINARY, *world_ / "acc", field), "");
    fs::copy(*world_ / "acc", *world_ / "acc2", fs::copy_options::recursive);
    KolmarenRun test = field;
    test.breakpoints = DOUBLED;
    ASSERT_EQ(make_kolmaren_run(KOLMAREN_BINARY, *world_ / "test", test), "");
    std::string psd;
    for (const auto& [f, level] : FIELD) psd += std::to_string(f) + " " + std::to_string(level) + "\n";
    write_file(*world_ / "takeoff.psd", psd);
    write_file(*world_ / "m.toml", MISSION);
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }

  // A fresh copy of the world to run one row in.
  static void copy_world(const fs::path& to) { fs::copy(world_->path(), to, fs::copy_options::recursive); }

  static TempDir* world_;
};

TempDir* Outputs::world_ = nullptr;

// Every entry under a folder: its kind and, for a file, its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), folder);
    const fs::file_status own = fs::symlink_status(it->path());
    std::string what;
    switch (own.type()) {
      case fs::file_type::regular: what = "file " + read_file(it->path()); break;
      case fs::file_type::directory: what = "directory"; break;
      case fs::file_type::fifo: what = "fifo"; break;
      case fs::file_type::symlink: what = "link " + fs::read_symlink(it->path()).string(); break;
      default: what = "other"; break;
    }
    entries[relative.string()] = what;
  }
  return entries;
}

// The entries added, removed or changed from one snapshot to the next, by
// name: empty when nothing changed.
std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, what] : before) {
    const auto found = after.find(name);
    if (found == after.end()) {
      names.push_back("removed " + name);
    } else if (found->second != what) {
      names.push_back("changed " + name);
    }
  }
  for (const auto& [name, what] : after) {
    if (!before.count(name)) names.push_back("added " + name);
  }
  return names;
}

// What a row sets up in its folder before the program runs.
enum class Setup { none, fifo, link_to_fifo, link_to_device, fifo_svg, statistic_beyond, runs_twice };

void set_up(const fs::path& dir, Setup setup) {
  switch (setup) {
    case Setup::none: break;
    case Setup::fifo: ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0); break;
    case Setup::link_to_fifo:
      ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
      fs::create_symlink("fifo", dir / "link");
      break;
    // Refused before anything is opened: the device is only looked at.
    case Setup::link_to_device: fs::create_symlink("/dev/full", dir / "link"); break;
    case Setup::fifo_svg: ASSERT_EQ(::mkfifo((dir / "page.svg").c_str(), 0600), 0); break;
    case Setup::statistic_beyond: {
      std::string text = MISSION;
      text.replace(text.find("p95/50"), 6, "p50/0.00000000000001");
      write_file(dir / "m.toml", text);
      break;
    }
    case Setup::runs_twice: {
      std::string text = MISSION;
      text.replace(text.find("\"acc2\""), 6, "\"./acc/\"");
      write_file(dir / "m.toml", text);
      break;
    }
  }
}

enum class Program { compare, tailor, plot };

std::string executable(Program program) {
  switch (program) {
    case Program::compare: return KOLMAREN_COMPARE_EXE;
    case Program::tailor: return KOLMAREN_TAILOR_EXE;
    case Program::plot: return KOLMAREN_PLOT_EXE;
  }
  return {};
}

struct Row {
  const char* name;
  Program program;
  std::vector<std::string> args;
  Setup setup;
  std::string says;  // the line on standard error, after "PROGRAM: "
};

const std::string READS = ", which this program reads";

const Row ROWS[] = {
    // A mission's inputs, each kind, under the spelling the mission gives
    // and under others.
    {"csv onto a phase's PSD", Program::compare, {"--mission", "m.toml", "test", "--csv", "takeoff.psd"}, Setup::none,
     "cannot write takeoff.psd: it is takeoff.psd" + READS},
    {"csv onto a phase run's file", Program::compare, {"--mission", "m.toml", "test", "--csv", "acc/vrs.txt"},
     Setup::none, "cannot write acc/vrs.txt: it is acc/vrs.txt" + READS},
    {"csv onto a second run's file, spelt otherwise", Program::compare,
     {"--mission", "m.toml", "test", "--csv", "./acc/../acc2/vrs.txt"}, Setup::none,
     "cannot write ./acc/../acc2/vrs.txt: it is acc2/vrs.txt" + READS},
    {"phases csv onto the mission", Program::compare, {"--mission", "m.toml", "test", "--phases-csv", "./m.toml"},
     Setup::none, "cannot write ./m.toml: it is m.toml" + READS},
    {"report onto the test run's file", Program::compare, {"--mission", "m.toml", "test", "--report", "test/a.psd"},
     Setup::none, "cannot write test/a.psd: it is test/a.psd" + READS},
    {"csv onto the field run's file", Program::compare, {"field", "test", "--csv", "field/vrs.out"}, Setup::none,
     "cannot write field/vrs.out: it is field/vrs.out" + READS},
    {"csv into a phase's run", Program::compare, {"--mission", "m.toml", "test", "--csv", "acc2/margins.csv"},
     Setup::none, "cannot write acc2/margins.csv: it lies inside acc2" + READS},
    {"report into the test run", Program::compare, {"field", "test", "--report", "test/report.html"},
     Setup::none, "cannot write test/report.html: it lies inside test" + READS},
    // Nodes that are not files: writing would block on them or replace them.
    {"csv onto a FIFO", Program::compare, {"field", "test", "--csv", "fifo"}, Setup::fifo,
     "cannot write fifo: it is a FIFO, not a regular file"},
    {"report onto a link to a FIFO", Program::compare, {"field", "test", "--report", "link"}, Setup::link_to_fifo,
     "cannot write link: it is a link to a FIFO, not a regular file"},
    {"phases csv onto a link to a device", Program::compare,
     {"--mission", "m.toml", "test", "--phases-csv", "link"}, Setup::link_to_device,
     "cannot write link: it is a link to a character device, not a regular file"},
    // Two outputs in one place.
    {"csv and report one file", Program::compare, {"field", "test", "--csv", "x.csv", "--report", "./x.csv"},
     Setup::none, "cannot write ./x.csv: --csv and --report both name it; give each output a name of its own"},
    // A mission that bounds nothing or counts a measurement twice.
    {"a statistic below every limit", Program::compare, {"--mission", "m.toml", "test"}, Setup::statistic_beyond,
     "m.toml line 14: phase[3].statistic: \"p50/0.00000000000001\": the confidence C must lie from 50 to 99.9 per "
     "cent"},
    {"one run twice in a phase", Program::compare, {"--mission", "m.toml", "test"}, Setup::runs_twice,
     "m.toml line 13: phase[3].runs: \"./acc/\" is the run \"acc\" again: each measurement may be counted once"},
    {"tailor's statistic below every limit", Program::tailor, {"--mission", "m.toml", "--duration", "60"},
     Setup::statistic_beyond,
     "m.toml line 14: phase[3].statistic: \"p50/0.00000000000001\": the confidence C must lie from 50 to 99.9 per "
     "cent"},
    // The test's run directory.
    {"out-dir onto a phase's run", Program::tailor, {"--mission", "m.toml", "--duration", "60", "--out-dir", "acc"},
     Setup::none, "cannot write acc: it is acc" + READS},
    {"out-dir onto a phase's run, spelt otherwise", Program::tailor,
     {"--mission", "m.toml", "--duration", "60", "--out-dir", "acc2/../acc/"}, Setup::none,
     "cannot write acc2/../acc/: it is acc" + READS},
    {"out-dir inside a field run", Program::tailor, {"field", "--duration", "60", "--out-dir", "field/tailored"},
     Setup::none, "cannot write field/tailored: it lies inside field" + READS},
    {"out-dir onto a FIFO", Program::tailor, {"field", "--duration", "60", "--out-dir", "fifo"}, Setup::fifo,
     "cannot write fifo: it is a FIFO, not a regular file"},
    {"report onto a phase's PSD", Program::tailor,
     {"--mission", "m.toml", "--duration", "60", "--out-dir", "new", "--report", "takeoff.psd"}, Setup::none,
     "cannot write takeoff.psd: it is takeoff.psd" + READS},
    {"report onto a link to a FIFO", Program::tailor,
     {"field", "--duration", "60", "--out-dir", "new", "--report", "link"}, Setup::link_to_fifo,
     "cannot write link: it is a link to a FIFO, not a regular file"},
    // The drawing programs' pictures and reports.
    {"plot's picture onto a FIFO", Program::plot, {"-o", "page.svg", "field"}, Setup::fifo_svg,
     "cannot write page.svg: it is a FIFO, not a regular file"},
    {"plot's report onto a run's file", Program::plot, {"--report", "field/rd_vrs.txt", "field"}, Setup::none,
     "cannot write field/rd_vrs.txt: it is field/rd_vrs.txt" + READS},
    {"plot's picture and report one file", Program::plot, {"-o", "page.svg", "--report", "page.svg", "field"},
     Setup::none, "cannot write page.svg: -o and --report both name it; give each output a name of its own"},
    {"compare's picture onto a FIFO", Program::compare, {"field", "test", "-o", "page.svg"}, Setup::fifo_svg,
     "cannot write page.svg: it is a FIFO, not a regular file"},
};

TEST_F(Outputs, EachIsRefusedBeforeAnyWorkAndNothingChanges) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    const std::string program = executable(row.program);
    if (program.empty()) continue;  // kolmaren-plot is not built here
    if (row.program == Program::compare && row.setup == Setup::fifo_svg && !KOLMAREN_COMPARE_DRAWS) continue;
    TempDir dir;
    const fs::path folder = dir / "world";
    copy_world(folder);
    set_up(folder, row.setup);
    const auto before = snapshot(folder);
    const ChildResult result = run_child({.program = program, .args = row.args, .directory = folder});
    ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.timed_out ? " (timed out)" : "");
    EXPECT_EQ(result.status, 2);
    const std::string name = fs::path(program).filename().string();
    EXPECT_NE(result.err.find(name + ": " + row.says + "\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(changed(before, snapshot(folder)), std::vector<std::string>{});
  }
}

// A phase's breakpoint file longer than kolmaren's table of 5000: read
// whole, its overall level that of a flat 0.01 G^2/Hz from 20 to 5020 Hz,
// sqrt(0.01 x 5000) = 7.071 GRMS, where a fixed table overflowed.
TEST_F(Outputs, APhasePsdOfAnyLengthIsReadWhole) {
  TempDir dir;
  const fs::path folder = dir / "world";
  copy_world(folder);
  std::string psd;
  for (int i = 0; i <= 5000; ++i) psd += std::to_string(20 + i) + " 0.01\n";
  write_file(folder / "long.psd", psd);
  write_file(folder / "long.toml", "q = 10\nexponents = [4]\n[[phase]]\nname = \"long\"\npsd = \"long.psd\"\n"
                                   "duration = 60\n");
  const ChildResult result =
      run_child({.program = KOLMAREN_COMPARE_EXE, .args = {"--mission", "long.toml", "test"}, .directory = folder});
  ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
  EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status << "\n" << result.err;
  char grms[32];
  std::snprintf(grms, sizeof grms, "%.3f GRMS", std::sqrt(0.01 * 5000.0));
  EXPECT_NE(result.out.find(std::string("long  60 s x 1, ") + grms), std::string::npos) << result.out;
}

// Signals that end a comparison while gnuplot draws (a stand-in that
// writes its pictures and waits) leave none of its temporaries behind.
TEST_F(Outputs, AnInterruptedComparisonLeavesNoTemporaries) {
  if (!KOLMAREN_COMPARE_DRAWS) GTEST_SKIP() << "built without gnuplot";
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    const fs::path folder = dir / "world";
    copy_world(folder);
    const fs::path drawn = dir / "drawn";
    const fs::path gnuplot = dir / "gnuplot";
    write_file(gnuplot,
               "#!/bin/sh\n"
               "sed -n \"s/^set output [\\\"']\\(.*\\)[\\\"']\\$/\\1/p\" | while read -r f; do printf x > \"$f\"; done\n"
               "echo $$ > '" + drawn.string() + "'\n"
               "exec sleep 20\n");
    fs::permissions(gnuplot, fs::perms::owner_all);
    const std::map<std::string, std::string> before = snapshot(folder);
    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    write_file(dir / "in", "");
    const int in = ::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    ASSERT_GE(err, 0);
    ASSERT_GE(in, 0);
    Ending ending;
    {
      RunningChild compare({.program = KOLMAREN_COMPARE_EXE,
                            .args = {"field", "test", "--csv", "margins.csv", "-o", "page"},
                            .directory = folder,
                            .environment = {{"KOLMAREN_GNUPLOT", gnuplot.string()}}},
                           in, out, err);
      // The pictures' temporaries are there once the stand-in has written.
      for (int wait = 0; wait < 200 && read_file(drawn).empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ASSERT_FALSE(read_file(drawn).empty()) << read_file(dir / "err");
      compare.send_signal(signal_number);
      ending = compare.wait(std::chrono::seconds(10));
    }
    ::close(out);
    ::close(err);
    ::close(in);
    if (const pid_t stand_in = std::atoi(read_file(drawn).c_str()); stand_in > 0) ::kill(stand_in, SIGKILL);
    EXPECT_FALSE(ending.exited);
    EXPECT_EQ(ending.signal, signal_number);
    // The CSV was complete before the drawing began: it stays, whole.
    EXPECT_EQ(changed(before, snapshot(folder)), std::vector<std::string>{"added margins.csv"});
  }
}

}  // namespace
}  // namespace kolmaren::test_support
