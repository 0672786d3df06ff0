// The deviation of real kolmaren runs from the exact response, for the
// published profiles the README's table lists, and the rule of thumb that
// kolmaren-plot shades by, checked against those measurements.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/accuracy/deviation.h"
#include "tools/accuracy/grid_accuracy.h"
#include "tools/accuracy/run_input.h"

namespace kolmaren::accuracy {
namespace {

namespace fs = std::filesystem;

struct Profile {
  const char* name;
  const char* breakpoints;  // the input file's text
};

const Profile FLAT = {"flat 0.04 G^2/Hz, 20-2000 Hz", "20 0.04\n2000 0.04\n"};
const Profile NAVMAT = {"NAVMAT P-9492", "20 0.01\n80 0.04\n350 0.04\n2000 0.007\n"};
const Profile MIL_STD_810 = {"MIL-STD-810 general minimum integrity", "20 0.04\n1000 0.04\n2000 0.01\n"};

class RunDir {
 public:
  RunDir() {
    std::string pattern = (fs::temp_directory_path() / "kolmaren-accuracy-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~RunDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// kolmaren in `dir`, the breakpoints from a file, Q typed; true when it ran.
bool run_kolmaren(const fs::path& dir, const Profile& profile, int q) {
  write(dir / "profile.psd", profile.breakpoints);
  write(dir / "answers.txt", "2\nprofile.psd\n60\n1\n2\n" + std::to_string(q) + "\n");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open((dir / "answers.txt").c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::execl(KOLMAREN_BINARY, KOLMAREN_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Measured {
  RunInput run;
  std::vector<Deviation> rows;
};

Measured measure(const Profile& profile, int q) {
  RunDir dir;
  Measured m;
  if (!run_kolmaren(dir.path(), profile, q)) {
    ADD_FAILURE() << "kolmaren did not run for " << profile.name << ", Q " << q;
    return m;
  }
  m.run = read_run_input(dir.path().string(), q);
  EXPECT_EQ("", m.run.problem);
  if (m.run.problem.empty()) m.rows = deviations(LogLogPsd(m.run.breakpoints), 1.0 / (2.0 * q), m.run.rows);
  EXPECT_EQ(264u, m.rows.size());
  return m;
}

struct Span {
  double lowest = INFINITY;
  double highest = -INFINITY;
};

// Lowest and highest deviation of the rows with from < fn <= to.
Span span(const std::vector<Deviation>& rows, double from, double to) {
  Span s;
  for (const Deviation& row : rows) {
    if (row.fn_hz > from && row.fn_hz <= to) {
      s.lowest = std::min(s.lowest, row.percent);
      s.highest = std::max(s.highest, row.percent);
    }
  }
  return s;
}

const Deviation& row_near(const std::vector<Deviation>& rows, double fn) {
  return *std::min_element(rows.begin(), rows.end(), [fn](const Deviation& a, const Deviation& b) {
    return std::fabs(a.fn_hz - fn) < std::fabs(b.fn_hz - fn);
  });
}

// Flat 0.04 G^2/Hz from 20 to 2000 Hz at Q = 10: mid-band within 0.5 %, up
// to 8 % just above the first breakpoint, about 20 % over just below it; just
// above the last breakpoint a drop of a few tenths of a per cent.
TEST(MeasuredAccuracy, FlatAtQ10) {
  const Measured m = measure(FLAT, 10);
  const Span mid = span(m.rows, 60.0, 1000.0);
  EXPECT_GT(mid.lowest, -0.5);
  EXPECT_LT(mid.highest, 0.5);
  const Span low = span(m.rows, 20.0, 60.0);
  EXPECT_NEAR(8.1, low.highest, 0.1);
  EXPECT_GT(low.lowest, 0.0);
  EXPECT_NEAR(22.0, row_near(m.rows, 19.43).percent, 0.1);
  EXPECT_NEAR(-0.16, row_near(m.rows, 2031.87).percent, 0.01);
}

// At Q = 50 the half-power bandwidth fn / Q is below the 1 Hz step up to
// 50 Hz: the sum swings from -22 % to +19 % between 20 and 60 Hz.
TEST(MeasuredAccuracy, FlatAtQ50) {
  const Measured m = measure(FLAT, 50);
  const Span low = span(m.rows, 20.0, 60.0);
  EXPECT_NEAR(-22.4, low.lowest, 0.1);
  EXPECT_NEAR(19.4, low.highest, 0.1);
  EXPECT_NEAR(86.6, row_near(m.rows, 20.0).percent, 0.1);
  EXPECT_NEAR(-0.59, row_near(m.rows, 2031.87).percent, 0.01);
  const Span mid = span(m.rows, 100.0, 1000.0);
  EXPECT_GT(mid.lowest, -0.5);
  EXPECT_LT(mid.highest, 0.5);
}

// Every row that is measured off by more than 2 % is one the rule shades,
// and the rule leaves the well-resolved middle of the band alone.
TEST(RuleOfThumb, ShadesEveryRowMeasuredOffByMoreThanTwoPerCent) {
  const struct {
    const Profile& profile;
    int q;
  } cases[] = {{FLAT, 10}, {FLAT, 50}, {NAVMAT, 10}, {NAVMAT, 25}, {MIL_STD_810, 50}};
  for (const auto& c : cases) {
    const Measured m = measure(c.profile, c.q);
    if (m.rows.empty()) continue;
    const double first = m.run.breakpoints.front().freq_hz;
    const double last = m.run.breakpoints.back().freq_hz;
    int shaded = 0;
    int off = 0;
    for (const Deviation& row : m.rows) {
      const bool flagged = may_be_inaccurate(row.fn_hz, c.q, first, last);
      shaded += flagged;
      off += std::fabs(row.percent) > FLAGGED_DEVIATION_PERCENT;
      if (std::fabs(row.percent) > FLAGGED_DEVIATION_PERCENT) {
        EXPECT_TRUE(flagged) << c.profile.name << ", Q " << c.q << ": " << row.fn_hz << " Hz is off by "
                             << row.percent << " %";
      }
      if (row.fn_hz > 100.0 && row.fn_hz < 1000.0) {
        EXPECT_FALSE(flagged) << c.profile.name << ", Q " << c.q << ": " << row.fn_hz << " Hz is off by "
                              << row.percent << " %";
      }
    }
    // Not a blanket: at most twice as many rows shaded as are off.
    EXPECT_LE(shaded, 2 * off) << c.profile.name << ", Q " << c.q;
  }
}

// Without a finite positive Q or a band the rule vouches for nothing.
TEST(RuleOfThumb, NoQOrNoBandVouchesForNothing) {
  const struct {
    double q;
    double first;
    double last;
  } cases[] = {{0.0, 20, 2000}, {-10.0, 20, 2000}, {NAN, 20, 2000}, {INFINITY, 20, 2000},
               {10.0, 2000, 20}, {10.0, 20, 20},   {10.0, NAN, 2000}};
  for (const auto& c : cases) {
    EXPECT_TRUE(may_be_inaccurate(500.0, c.q, c.first, c.last)) << c.q << ", " << c.first << "-" << c.last;
  }
  EXPECT_FALSE(may_be_inaccurate(500.0, 10.0, 20.0, 2000.0));
}

}  // namespace
}  // namespace kolmaren::accuracy
