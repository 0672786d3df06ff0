// kolmaren-compare --shaker FILE --payload KG: the test run's PSD against a
// shaker's ratings, its figures held against closed forms for a flat PSD,
// a rating exceeded named with status 1 whatever the coverage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::compare {
namespace {

using test_support::ChildResult;

constexpr double PI = 3.14159265358979323846;
constexpr double G_M_S2 = 386.0 * 0.0254;  // kolmaren's G, in m/s²

ChildResult compare(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  return test_support::run_child({KOLMAREN_COMPARE_EXE, args, dir});
}

// The figure the summary's shaker table gives for one rating: the number
// after its name.
double shaker_figure(const std::string& out, const std::string& what) {
  const std::size_t at = out.find("   " + what + " ");
  if (at == std::string::npos) return NAN;
  return std::strtod(out.c_str() + at + 3 + what.size(), nullptr);
}

// A flat test of P G²/Hz from f1 to f2: GRMS² = P (f2 - f1), velocity² =
// P g² / (2 pi)² (1/f1 - 1/f2), displacement² = P g² / (2 pi)^4 (f1^-3 -
// f2^-3) / 3, integrated by hand; the force is the moving mass and payload
// times the RMS acceleration, the stroke six sigma of the displacement, the
// velocity and acceleration three sigma.
TEST(CompareShaker, TheTestsForceStrokeVelocityAndAccelerationAgainstEachRating) {
  constexpr double P = 0.08, F1 = 20.0, F2 = 2000.0, ARMATURE_KG = 20.0, PAYLOAD_KG = 15.0;
  const double grms = std::sqrt(P * (F2 - F1));
  const double velocity = G_M_S2 / (2.0 * PI) * std::sqrt(P * (1.0 / F1 - 1.0 / F2));
  const double displacement_mm =
      1000.0 * G_M_S2 / std::pow(2.0 * PI, 2.0) * std::sqrt(P * (std::pow(F1, -3.0) - std::pow(F2, -3.0)) / 3.0);
  const test_support::TempDir dir;
  test_support::KolmarenRun field;
  field.breakpoints = {{F1, 0.04}, {F2, 0.04}};
  test_support::KolmarenRun test = field;
  test.breakpoints = {{F1, P}, {F2, P}};
  ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, dir.path() / "field", field), "");
  ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, dir.path() / "test", test), "");
  const struct {
    const char* name;
    const char* ratings;
    int status;
    const char* named;  // the rating exceeded, on standard error; "" for none
  } shakers[] = {
      {"large", "name = \"large\"\nforce_n = 50000\nstroke_mm = 76\nvelocity_m_s = 2\nacceleration_g = 100\nmoving_mass_kg = 20\n", 0, ""},
      {"short", "force_n = 50000\nstroke_mm = 0.5\nvelocity_m_s = 2\nacceleration_g = 100\nmoving_mass_kg = 20\n", 1,
       "stroke (peak to peak, six sigma)"},
      {"weak", "force_n = 1000\nstroke_mm = 76\nvelocity_m_s = 2\nacceleration_g = 100\nmoving_mass_kg = 20\n", 1,
       "force (RMS)"},
  };
  for (const auto& shaker : shakers) {
    SCOPED_TRACE(shaker.name);
    const std::string file = std::string(shaker.name) + ".toml";
    test_support::write_file(dir.path() / file, shaker.ratings);
    const ChildResult run = compare(dir.path(), {"field", "test", "--shaker", file, "--payload", "15"});
    EXPECT_EQ(run.status, shaker.status) << run.err << run.out.substr(0, 3000);
    EXPECT_NE(run.out.find("Verdict: COVERED\n"), std::string::npos) << run.out.substr(0, 3000);
    const struct {
      const char* what;
      double expected;
    } figures[] = {
        {"force (RMS)", (ARMATURE_KG + PAYLOAD_KG) * grms * G_M_S2},
        {"stroke (peak to peak, six sigma)", 6.0 * displacement_mm},
        {"velocity (three sigma)", 3.0 * velocity},
        {"acceleration (three sigma)", 3.0 * grms},
    };
    for (const auto& f : figures) EXPECT_NEAR(shaker_figure(run.out, f.what), f.expected, 1e-3 * f.expected) << f.what;
    if (*shaker.named == '\0') {
      EXPECT_EQ(run.out.find("Beyond the shaker"), std::string::npos) << run.out.substr(0, 3000);
    } else {
      EXPECT_NE(run.err.find(std::string("delivers: ") + shaker.named), std::string::npos) << run.err;
      EXPECT_NE(run.out.find(std::string(" Beyond the shaker: ") + shaker.named), std::string::npos)
          << run.out.substr(0, 3000);
    }
  }
  // Refused before any judging: a payload without a shaker, a rating missing.
  test_support::write_file(dir.path() / "partial.toml", "force_n = 1000\n");
  const struct {
    std::vector<std::string> args;
    const char* err;
  } refused[] = {
      {{"field", "test", "--payload", "15"}, "--payload goes with --shaker FILE"},
      {{"field", "test", "--shaker", "partial.toml"}, "partial.toml: stroke_mm: missing, or not a number"},
  };
  for (const auto& r : refused) {
    const ChildResult run = compare(dir.path(), r.args);
    EXPECT_EQ(run.status, 2) << r.err;
    EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace kolmaren::compare
