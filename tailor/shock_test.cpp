/*
 * Designs a classical shock test for a mission: it reads the mission file, keeps only its shock
 * phases, computes their spectra at kolmaren's natural frequencies, and asks the judge for the
 * pulse of least peak whose SRS covers their envelope. It then counts how many such pulses reach
 * the phases' summed fatigue, judges the pulse's SRS once more for the summary's margin, and
 * writes a test file into the output directory. Every failure before the summary returns
 * EXIT_CANNOT_JUDGE with a reason, keeping the notes gathered so far.
 */
#include "tailor/shock_test.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "cli/formatted.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "judge/shock.h"
#include "judge/verdict.h"
#include "mission/environments.h"
#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "spectrum/exact_response.h"

namespace kolmaren::tailor {
namespace {

using cli::formatted;

// The pulse's velocity change and displacement come in inches, and these convert them for the file
// and summary.
constexpr double MM_PER_INCH = 25.4;
constexpr double M_PER_INCH = 0.0254;

// The requirement the shocks are judged by: the margin and the band.
judge::Requirement shock_requirement(const Options& options) {
  // Only the margin, life factor and band are set; the over-test limit is left at its default.
  judge::Requirement r;
  r.margin_db = options.margin_db;
  r.life_factor = options.life_factor;
  r.band_low_hz = options.band_lo_hz;
  r.band_high_hz = options.band_hi_hz;
  return r;
}

// The fewest test shocks whose fatigue values reach the shock phases'
// summed ones times the life factor and the margin (required_fatigue), at
// every row judged and exponent.
long shock_count(const spectrum::Pulse& pulse, const mission::MissionSpectra& m, const std::vector<double>& exponents,
                 double q, const judge::Requirement& r) {
  const std::vector<double>& fn = m.total.fn_hz;
  // Starting at 1 means at least one shock is always asked for.
  double count = 1.0;
  for (std::size_t i = 0; i < fn.size(); ++i) {
    if (!r.in_band(fn[i])) continue;
    // Damping ratio from Q: Q = 10 gives 0.05.
    const spectrum::ShockRow one = spectrum::shock_row(pulse, fn[i], 1.0 / (2.0 * q), exponents);
    for (std::size_t j = 0; j < exponents.size(); ++j) {
      double field = 0.0;
      for (const mission::PhaseSpectra& phase : m.phases) {
        // The field's damage is the sum over the shock phases at exponent j and row i; the index j
        // follows the same exponent list the spectra were built with.
        if (phase.shock) field += phase.exposure.fatigue[j].values[i];
      }
      // Whole shocks only, rounding up: a requirement of 25 against 10 per shock gives 3.
      count = std::max(count, std::ceil(r.required_fatigue(field, exponents[j]) / one.fatigue[j]));
    }
  }
  return static_cast<long>(count);
}

std::string shock_file_text(const mission::Mission& mission, const spectrum::Pulse& pulse, long count,
                            const Options& options, double velocity_in_s, double displacement_in) {
  std::string text = formatted("# kolmaren-tailor --shock-test %s: the pulse of least peak whose SRS covers the\n"
                               "# shocks of %s with %+g dB; velocity change %.4g m/s, displacement over the pulse %.4g mm.\n",
                               spectrum::pulse_shape_name(pulse.shape), cli::printable(options.mission_file).c_str(),
                               options.margin_db, velocity_in_s * M_PER_INCH, displacement_in * MM_PER_INCH);
  text += formatted("q = %.15g\n", mission.q);
  std::string exponents;
  for (const double b : mission.exponents) exponents += (exponents.empty() ? "" : ", ") + formatted("%.15g", b);
  text += "exponents = [" + exponents + "]\n\n[[phase]]\nname = \"shock test\"\n";
  text += formatted("shock = { shape = \"%s\", peak = %.4g, duration = %.4g", spectrum::pulse_shape_name(pulse.shape),
                    pulse.peak_g, pulse.duration_s);
  if (pulse.shape == spectrum::PulseShape::trapezoid) text += formatted(", rise = %.17g", pulse.rise_s);
  return text + formatted(" }\ncount = %ld\n", count);
}

}  // namespace

ShockTestOutcome tailor_shock_test(const Options& options) {
  ShockTestOutcome out;
  // Each failure reuses `out`, so notes already gathered reach standard error.
  const auto fail = [&](std::string reason) {
    out.status = judge::EXIT_CANNOT_JUDGE;
    out.error = std::move(reason);
    return out;
  };
  const mission::MissionRead read = mission::read_mission_file(options.mission_file);
  if (!read.mission) return fail(read.error);
  // Warnings become notes even if the run later fails.
  for (const std::string& warning : read.warnings) out.notes += "kolmaren-tailor: warning: " + cli::printable(warning) + "\n";
  const mission::Mission& mission = *read.mission;
  std::vector<mission::PhaseEnvironment> shocks;
  for (const mission::Phase& phase : mission.phases) {
    if (phase.shock()) shocks.push_back({phase, {}, {}});
  }
  if (shocks.empty()) return fail(options.mission_file + ": the mission has no shock phase to tailor a shock test for");
  // Sorted and without duplicates, and passed both to mission_spectra and to shock_count, whose
  // fatigue columns are indexed by position in this list.
  std::vector<double> exponents = options.exponents ? *options.exponents : mission.exponents;
  std::sort(exponents.begin(), exponents.end());
  exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());

  const mission::MissionSpectra m =
      mission::mission_spectra(shocks, mission.q, exponents, spectrum::natural_frequencies(), options.mission_file);
  const judge::Requirement r = shock_requirement(options);
  const std::vector<double>& fn = m.total.fn_hz;
  const Expected<spectrum::Pulse> pulse = judge::least_peak_pulse(*options.shock_test, fn, m.shocks->maximax_g, mission.q, r);
  if (!pulse) return fail(pulse.reason());
  const long count = shock_count(*pulse, m, exponents, mission.q, r);
  const Expected<judge::ShockVerdict> verdict =
      judge::judge_shocks(fn, m.shocks->maximax_g, judge::pulse_srs(*pulse, mission.q, fn), r, "the tailored pulse");
  if (!verdict) return fail(verdict.reason());

  const double velocity = spectrum::pulse_velocity_change_in_per_s(*pulse);
  const double displacement = spectrum::pulse_displacement_in(*pulse);
  // A directory that cannot be created is reported by the write below, so its error is dropped
  // here.
  std::error_code ignored;
  std::filesystem::create_directories(options.output, ignored);
  const std::filesystem::path file = std::filesystem::path(options.output) / SHOCK_TEST_FILE;
  if (const std::string failure =
          cli::write_file_atomically(file, shock_file_text(mission, *pulse, count, options, velocity, displacement));
      !failure.empty()) {
    return fail(failure);
  }
  out.summary = formatted("kolmaren-tailor: a %s shock test covering the %zu shock phases of %s at Q %g\n\n",
                          spectrum::pulse_shape_name(pulse->shape), shocks.size(),
                          cli::printable(options.mission_file).c_str(), mission.q);
  out.summary += formatted(" Pulse: %s, peak %.4g G, duration %.4g ms", spectrum::pulse_shape_name(pulse->shape),
                           pulse->peak_g, pulse->duration_s * 1e3);
  if (pulse->shape == spectrum::PulseShape::trapezoid) out.summary += formatted(" (rise and fall %.4g ms)", pulse->rise_s * 1e3);
  out.summary += formatted(", %ld shock%s\n", count, count == 1 ? "" : "s");
  out.summary += formatted(" Velocity change %.4g m/s (%.4g in/s); displacement over the pulse %.4g mm (%.4g in)\n",
                           velocity * M_PER_INCH, velocity, displacement * MM_PER_INCH, displacement);
  out.summary += formatted(" Smallest SRS margin %+.2f dB at %g Hz (required %+.1f dB)\n", *verdict->smallest_db,
                           verdict->smallest_fn_hz, verdict->required_db);
  out.summary += "kolmaren-tailor: wrote " + cli::printable(file.string()) + "\n";
  // Even a pulse that does not cover is written and summarized; the status and error say it falls
  // short.
  out.status = verdict->covers() ? judge::EXIT_COVERED : judge::EXIT_NOT_COVERED;
  if (!verdict->covers()) out.error = "the pulse found does not cover the shocks";
  return out;
}

}  // namespace kolmaren::tailor
