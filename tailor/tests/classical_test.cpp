// The classical equivalence against kolmaren-tailor: for one field and a
// shorter test with as many breakpoints as the field has, the tailored test
// has no more than 1 % above the GRMS of the field scaled by (T_field /
// T_test)^(2 / b) of the governing exponent, and covers the field as
// kolmaren-compare judges it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tailor/classical.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::tailor {
namespace {

namespace fs = std::filesystem;
using test_support::ChildResult;

ChildResult run(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
  test_support::Child child{program, args, dir, {}};
  child.limit = std::chrono::seconds(60);
  return test_support::run_child(child);
}

// GRMS of straight lines on log-log axes, segment by segment in closed form:
// the integral of P1 (f / f1)^n from f1 to f2.
double grms(const std::vector<std::pair<double, double>>& psd) {
  double area = 0.0;
  for (std::size_t i = 0; i + 1 < psd.size(); ++i) {
    const auto [f1, p1] = psd[i];
    const auto [f2, p2] = psd[i + 1];
    const double n = std::log(p2 / p1) / std::log(f2 / f1);
    area += std::fabs(n + 1.0) < 1e-12 ? p1 * f1 * std::log(f2 / f1)
                                       : p1 * f1 / (n + 1.0) * (std::pow(f2 / f1, n + 1.0) - 1.0);
  }
  return std::sqrt(area);
}

// A floor with a resonance bump: few breakpoints, so that the search stays
// quick under the sanitizers (the README gives examples/field.psd's figures).
const std::vector<std::pair<double, double>> BUMPED = {{20, 0.004}, {150, 0.004}, {200, 0.05}, {260, 0.004},
                                                        {2000, 0.002}};

TEST(ClassicalEquivalence, TheTailoredTestIsNoMoreThanOnePerCentAboveTheScaledField) {
  test_support::TempDir dir;
  const auto& field = BUMPED;
  test_support::KolmarenRun setup;
  setup.breakpoints = field;
  setup.duration_s = 3600.0;
  setup.exponents = {4.0, 6.4};
  ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_BINARY, dir / "field", setup), "");
  const std::string count = std::to_string(field.size());
  // The bump rises at 26.4 and falls at 29.0 dB/octave: the scaled field is a
  // profile only where the slope limit allows it. An hour in two minutes
  // over-tests past the default limit of 6 dB; 40 leaves the comparison free.
  const ChildResult tailored = run(KOLMAREN_TAILOR_BINARY,
                                   {"field", "--duration", "120", "--max-breakpoints", count, "--max-slope", "30",
                                    "--out-dir", "test", "--overtest", "40"},
                                   dir.path());
  ASSERT_EQ(tailored.status, 0) << tailored.out << tailored.err;
  // 30 times shorter: b = 4 governs, the PSD times 30^(2/4).
  const double classical = grms(field) * std::pow(30.0, 0.25);
  const auto test = test_support::read_breakpoints(dir / "test" / "test.psd");
  EXPECT_LE(test.size(), field.size());
  EXPECT_LE(grms(test), 1.01 * classical) << tailored.out;
  const ChildResult compared = run(KOLMAREN_COMPARE_BINARY, {"field", "test", "--band", "20:2000"}, dir.path());
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}

TEST(ClassicalEquivalence, LevelsAreRoundedUpToFourDigits) {
  const struct {
    double level;
    const char* text;
  } cases[] = {{0.5, "0.5"}, {0.010954, "0.01096"}, {0.0123456, "0.01235"}, {12.3449, "12.35"}, {9.9999, "10"}};
  for (const auto& c : cases) EXPECT_EQ(level_rounded_up(c.level), c.text) << c.level;
}

}  // namespace
}  // namespace kolmaren::tailor
