#include "mission/mission_spectra.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace kolmaren::mission {
namespace {

const std::vector<double> EXPONENTS = {4.0, 6.4, 8.0};
constexpr double Q = 10.0;

// A GEVS-like profile and a bumped one, as two environments.
spectrum::LogLogPsd gevs() { return spectrum::LogLogPsd({{20, 0.026}, {50, 0.16}, {800, 0.16}, {2000, 0.026}}); }
spectrum::LogLogPsd bumped() {
  return spectrum::LogLogPsd({{20, 0.01}, {200, 0.01}, {225, 0.2}, {250, 0.01}, {2000, 0.005}});
}
spectrum::LogLogPsd scaled(const spectrum::LogLogPsd& psd, double factor) {
  auto points = psd.breakpoints();
  for (auto& p : points) p.level *= factor;
  return spectrum::LogLogPsd(points);
}

PhaseEnvironment phase(const std::string& name, std::vector<spectrum::LogLogPsd> psds, double seconds,
                       long occurrences = 1, const char* statistic = "max") {
  PhaseEnvironment environment{Phase{}, std::move(psds), {}, {}};
  environment.phase.name = name;
  environment.phase.duration_s = seconds;
  environment.phase.occurrences = occurrences;
  environment.phase.statistic = *parse_statistic(statistic);
  const int n = static_cast<int>(environment.measurements.size());
  if (environment.phase.statistic.kind == Statistic::Kind::tolerance_limit) {
    environment.phase.tolerance_k =
        tolerance_factor(n, environment.phase.statistic.coverage, environment.phase.statistic.confidence);
  }
  environment.origins.assign(environment.measurements.size(), name);
  return environment;
}

// The handbook's formulas, written out here: R from the engine's adaptive
// integral (not its fast path), x = fn T C_b sqrt(pi/2) R^b with kolmaren's
// constants 8.0 and 65.93 and 2^4 Gamma(5) = 384 at b = 8, and the largest
// peak R sqrt(2 ln(fn T)).
double response(const spectrum::LogLogPsd& psd, double fn) {
  return std::sqrt(spectrum::exact_response_squared(psd, fn, 1.0 / (2.0 * Q)));
}
double damage(double fn, double seconds, std::size_t j, double r) {
  const double constants[] = {8.0, 65.93, 384.0};
  return fn * seconds * constants[j] * std::sqrt(std::numbers::pi / 2.0) * std::pow(r, EXPONENTS[j]);
}
double peak(double r, double fn, double seconds) { return r * std::sqrt(2.0 * std::log(fn * seconds)); }

void expect_relative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

const std::vector<double>& frequencies() {
  static const std::vector<double> fn = spectrum::natural_frequencies();
  return fn;
}

TEST(MissionSpectra, TwoPhasesOfOneEnvironmentDamageAsOnePhaseOfTwiceTheTime) {
  const auto& fn = frequencies();
  const MissionSpectra two = mission_spectra({phase("a", {gevs()}, 300), phase("b", {gevs()}, 300)}, Q,
                                             EXPONENTS, fn, "two");
  const MissionSpectra one = mission_spectra({phase("a", {gevs()}, 600)}, Q, EXPONENTS, fn, "one");
  EXPECT_EQ(two.total.duration_s, 600.0);
  for (std::size_t j = 0; j < EXPONENTS.size(); ++j) {
    for (std::size_t i = 0; i < fn.size(); ++i) {
      expect_relative(two.total.fatigue[j].values[i], one.total.fatigue[j].values[i], 1e-12, "fatigue");
      EXPECT_NEAR(damage_share(two, 0, j, i), 0.5, 1e-12);
    }
  }
}

TEST(MissionSpectra, OccurrencesMultiplyTheDamageAndLengthenTheExposure) {
  const auto& fn = frequencies();
  const MissionSpectra three = mission_spectra({phase("a", {bumped()}, 60, 3)}, Q, EXPONENTS, fn, "m");
  for (std::size_t i = 0; i < fn.size(); i += 7) {
    const double r = response(bumped(), fn[i]);
    expect_relative(three.total.response_grms[i], r, 1e-6, "response");
    for (std::size_t j = 0; j < EXPONENTS.size(); ++j) {
      expect_relative(three.total.fatigue[j].values[i], 3.0 * damage(fn[i], 60, j, r), 1e-5, "damage");
    }
    ASSERT_TRUE(three.total.extreme_response_grms[i]);
    expect_relative(*three.total.extreme_response_grms[i], peak(r, fn[i], 180), 1e-6, "extreme");
  }
}

// Damage adds up, the response and the extreme are each the larger phase's,
// the extreme taken over each phase's whole exposure.
TEST(MissionSpectra, DamageSumsAndTheExtremesEnvelope) {
  const auto& fn = frequencies();
  const MissionSpectra mission = mission_spectra(
      {phase("take-off", {bumped()}, 600, 2), phase("cruise", {gevs()}, 7200)}, Q, EXPONENTS, fn, "life");
  ASSERT_EQ(mission.phases.size(), 2u);
  for (std::size_t i = 0; i < fn.size(); i += 5) {
    const double ra = response(bumped(), fn[i]);
    const double rb = response(gevs(), fn[i]);
    expect_relative(mission.total.response_grms[i], std::max(ra, rb), 1e-6, "response");
    const double pa = peak(ra, fn[i], 1200);
    const double pb = peak(rb, fn[i], 7200);
    expect_relative(*mission.total.extreme_response_grms[i], std::max(pa, pb), 1e-6, "extreme");
    EXPECT_EQ(enveloping_phase(mission, i), pa > pb ? 0u : 1u);
    for (std::size_t j = 0; j < EXPONENTS.size(); ++j) {
      const double da = 2.0 * damage(fn[i], 600, j, ra);
      const double db = damage(fn[i], 7200, j, rb);
      expect_relative(mission.total.fatigue[j].values[i], da + db, 1e-5, "damage");
      EXPECT_NEAR(damage_share(mission, 0, j, i), da / (da + db), 1e-5);
      EXPECT_NEAR(damage_share(mission, 0, j, i) + damage_share(mission, 1, j, i), 1.0, 1e-12);
      if (std::fabs(da - db) > 1e-3 * (da + db)) {
        EXPECT_EQ(damaging_phase(mission, j, i), da > db ? 0u : 1u);
      }
    }
  }
}

TEST(MissionSpectra, AStatisticOverIdenticalMeasurementsEqualsEachOfThem) {
  const auto& fn = frequencies();
  const MissionSpectra single = mission_spectra({phase("a", {bumped()}, 600)}, Q, EXPONENTS, fn, "m");
  for (const char* statistic : {"max", "p95/50", "p99/90"}) {
    const MissionSpectra three =
        mission_spectra({phase("a", {bumped(), bumped(), bumped()}, 600, 1, statistic)}, Q, EXPONENTS, fn, "m");
    for (std::size_t i = 0; i < fn.size(); ++i) {
      expect_relative(three.total.response_grms[i], single.total.response_grms[i], 1e-13, statistic);
      expect_relative(three.total.relative_displacement_in[i], single.total.relative_displacement_in[i], 1e-13,
                      statistic);
      expect_relative(*three.total.extreme_response_grms[i], *single.total.extreme_response_grms[i], 1e-13,
                      statistic);
      for (std::size_t j = 0; j < EXPONENTS.size(); ++j) {
        expect_relative(three.total.fatigue[j].values[i], single.total.fatigue[j].values[i], 1e-12, statistic);
      }
    }
  }
}

// Two flights whose PSDs differ by a factor a everywhere: their responses
// differ by 10 log10(a) dB at every row, so the P95/50 limit of two (k =
// 2.339) lies 5 log10(a) + 2.339 * 10 log10(a) / sqrt(2) dB above the
// quieter one, for every metric read as a PSD level, fatigue included.
TEST(MissionSpectra, ToleranceLimitOfTwoFlightsIsTheirMeanPlusKDeviations) {
  const auto& fn = frequencies();
  const double a = 2.0;
  const MissionSpectra limit =
      mission_spectra({phase("cruise", {gevs(), scaled(gevs(), a)}, 3600, 1, "p95/50")}, Q, EXPONENTS, fn, "m");
  const double spread_db = 10.0 * std::log10(a);
  const double above_db = spread_db / 2.0 + 2.339 * spread_db / std::sqrt(2.0);
  const double factor = std::pow(10.0, above_db / 20.0);
  for (std::size_t i = 0; i < fn.size(); i += 11) {
    const double r = response(gevs(), fn[i]) * factor;
    expect_relative(limit.total.response_grms[i], r, 2e-4, "response");  // k to 3 decimals
    expect_relative(*limit.total.extreme_response_grms[i], peak(r, fn[i], 3600), 2e-4, "extreme");
    for (std::size_t j = 0; j < EXPONENTS.size(); ++j) {
      expect_relative(limit.total.fatigue[j].values[i], damage(fn[i], 3600, j, r), 2e-4 * EXPONENTS[j],
                      "damage");
    }
  }
}

// A statistic far out (k set by hand past what the mission file allows)
// takes two different flights to a field of 0 or of infinity; neither may
// be judged, and the phase and its line are named.
TEST(MissionSpectra, AFieldOfZeroOrInfinityIsRefusedWithItsPhase) {
  const auto& fn = frequencies();
  const struct {
    double k;
    std::string says;  // empty: usable
  } rows[] = {{-1e14, "m.toml line 7: phase \"cruise\": its response is 0 at 5 Hz"},
              {1e14, "m.toml line 7: phase \"cruise\": its response is inf at 5 Hz"},
              {2.339, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.k);
    std::vector<PhaseEnvironment> phases = {phase("ground", {gevs()}, 60),
                                            phase("cruise", {gevs(), scaled(gevs(), 2.0)}, 3600, 1, "p95/50")};
    phases[1].phase.tolerance_k = row.k;
    phases[1].phase.line = 7;
    const MissionSpectra spectra = mission_spectra(phases, Q, EXPONENTS, fn, "m.toml");
    const std::string problem = unusable_spectra(spectra, phases, "m.toml");
    if (row.says.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem.rfind(row.says, 0), 0u) << problem;
    }
  }
}

}  // namespace
}  // namespace kolmaren::mission
