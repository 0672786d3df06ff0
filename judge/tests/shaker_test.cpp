// The shaker file and the test's demands on a shaker, against closed forms
// worked by hand for a flat PSD.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "judge/shaker.h"

namespace kolmaren::judge {
namespace {

constexpr const char* RATINGS =
    "force_n = 10000\nstroke_mm = 25\nvelocity_m_s = 1.5\nacceleration_g = 60\nmoving_mass_kg = 12\n";

// A flat 0.04 G^2/Hz from 20 to 2000 Hz: G RMS sqrt(0.04 * 1980) = 8.899;
// with g = 386 in/s^2 = 9.8044 m/s^2, the velocity squared is
// P g^2 / (2 pi)^2 (1/20 - 1/2000) and the displacement squared
// P g^2 / (2 pi)^4 (1/20^3 - 1/2000^3) / 3.
TEST(Shaker, AFlatProfilesMotionAndTheChecksAgainstTheRatings) {
  const double p = 0.04, g = 386.0 * 0.0254, two_pi = 2.0 * std::acos(-1.0);
  const double grms = std::sqrt(p * 1980.0);
  const double velocity = std::sqrt(p * (1.0 / 20.0 - 1.0 / 2000.0)) * g / two_pi;
  const double displacement_mm =
      std::sqrt(p * (1.0 / 8000.0 - 1.0 / 8e9) / 3.0) * g / (two_pi * two_pi) * 1000.0;
  const Motion motion = psd_motion({{20.0, p}, {2000.0, p}});
  EXPECT_NEAR(motion.grms, grms, 1e-12 * grms);
  EXPECT_NEAR(motion.velocity_m_s, velocity, 1e-12 * velocity);
  EXPECT_NEAR(motion.displacement_mm, displacement_mm, 1e-12 * displacement_mm);

  const Expected<Shaker> shaker = parse_shaker(RATINGS, "s.toml");
  ASSERT_TRUE(shaker) << shaker.reason();
  const std::vector<LimitCheck> checks = shaker_checks(*shaker, 8.0, motion);
  ASSERT_EQ(checks.size(), 4u);
  const double expected[] = {20.0 * grms * g, 6.0 * displacement_mm, 3.0 * velocity, 3.0 * grms};
  const double rating[] = {10000.0, 25.0, 1.5, 60.0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(checks[i].demand, expected[i], 1e-12 * expected[i]) << checks[i].what;
    EXPECT_EQ(checks[i].rating, rating[i]);
    EXPECT_EQ(checks[i].within(), expected[i] <= rating[i]) << checks[i].what;
  }
  // 1745 N of 10000, 1.92 mm of 25, 0.21 m/s of 1.5, 26.7 G of 60: all within.
  EXPECT_TRUE(limits_exceeded(checks).empty());
  Shaker short_stroke = *shaker;
  short_stroke.stroke_mm = 1.0;
  const std::vector<LimitCheck> short_checks = shaker_checks(short_stroke, 8.0, motion);
  EXPECT_NEAR(short_checks[1].over_db(), 20.0 * std::log10(6.0 * displacement_mm / 1.0), 1e-9);
  const std::string over = limits_exceeded(short_checks);
  EXPECT_EQ(over.rfind("stroke (peak to peak, six sigma)", 0), 0u) << over;
  EXPECT_EQ(over.find("force"), std::string::npos) << over;
}

// A sloped segment by the same closed form on its own power law, checked
// against a fine midpoint sum in ln f.
TEST(Shaker, ASlopedProfileAgreesWithASlowSum) {
  const std::vector<spectrum::PsdBreakpoint> psd = {{10.0, 0.001}, {80.0, 0.05}, {500.0, 0.05}, {2000.0, 0.002}};
  const Motion motion = psd_motion(psd);
  double a2 = 0.0, d2 = 0.0;
  constexpr int STEPS = 400000;
  const double lo = std::log(10.0), hi = std::log(2000.0), h = (hi - lo) / STEPS;
  for (int i = 0; i < STEPS; ++i) {
    const double f = std::exp(lo + (i + 0.5) * h);
    std::size_t s = 0;
    while (s + 2 < psd.size() && f > psd[s + 1].freq_hz) ++s;
    const double t = std::log(f / psd[s].freq_hz) / std::log(psd[s + 1].freq_hz / psd[s].freq_hz);
    const double level = psd[s].level * std::pow(psd[s + 1].level / psd[s].level, t);
    a2 += level * f * h;
    d2 += level / std::pow(2.0 * std::acos(-1.0) * f, 4) * f * h;
  }
  EXPECT_NEAR(motion.grms, std::sqrt(a2), 1e-6 * motion.grms);
  EXPECT_NEAR(motion.displacement_mm, std::sqrt(d2) * 386.0 * 0.0254 * 1000.0, 1e-6 * motion.displacement_mm);
}

TEST(Shaker, FilesThatAreNoShakerAreRefusedWithTheKey) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"stroke_mm = 25\nvelocity_m_s = 1.5\nacceleration_g = 60\nmoving_mass_kg = 12\n", "force_n: missing"},
      {std::string(RATINGS) + "colour = 3\n", "colour: not a shaker rating"},
      {"force_n = 1\nstroke_mm = -25\nvelocity_m_s = 1.5\nacceleration_g = 60\nmoving_mass_kg = 12\n",
       "stroke_mm: not above 0"},
      {"force_n = \"big\"\n", "force_n: missing, or not a number"},
      {"force_n = = 1\n", "s.toml"},
  };
  for (const auto& c : cases) {
    const Expected<Shaker> shaker = parse_shaker(c.text, "s.toml");
    ASSERT_FALSE(shaker) << c.says;
    EXPECT_NE(shaker.reason().find(c.says), std::string::npos) << shaker.reason();
  }
  const Expected<Shaker> named = parse_shaker("name = \"bench\"\n" + std::string(RATINGS), "s.toml");
  ASSERT_TRUE(named) << named.reason();
  EXPECT_EQ(named->name, "bench");
  EXPECT_EQ(named->moving_mass_kg, 12.0);
}

}  // namespace
}  // namespace kolmaren::judge
