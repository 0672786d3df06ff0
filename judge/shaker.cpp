/*
 * Reads a shaker's ratings from TOML and checks a random test's motion against them. parse_shaker
 * fills a Shaker through the RATINGS table of pointers to members, requiring each rating and
 * refusing any other key. psd_motion integrates a log-log breakpoint PSD into RMS acceleration,
 * velocity and displacement. shaker_checks scales that motion into force, stroke, velocity and
 * acceleration demands against the ratings, and shaker_table and limits_exceeded put them into
 * words.
 */
#include "judge/shaker.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <toml++/toml.h>

#include "cli/formatted.h"
#include "cli/messages.h"
#include "spectrum/analysis.h"
#include "spectrum/decibels.h"

namespace kolmaren::judge {
namespace {

using cli::formatted;

// kolmaren's G of 386 in/s², in m/s² (an inch is 25.4 mm by definition),
// so that these figures agree with the velocity and displacement kolmaren
// prints for the same profile.
constexpr double METRE_PER_INCH = 0.0254;
// G in m/s², used for the force in N and for the velocity and displacement derived from G RMS.
constexpr double G_M_PER_S2 = G_IN_PER_S2 * METRE_PER_INCH;
constexpr double THREE_SIGMA = 3.0;  // the peak a random test's ratings are read against
constexpr double PI_ = 3.14159265358979323846;

// Pairs a TOML key with the Shaker member it fills, so parsing and the unknown-key check both loop
// over one table.
struct Rating {
  const char* key;
  double Shaker::*field;
};
constexpr Rating RATINGS[] = {
    {"force_n", &Shaker::force_n},           {"stroke_mm", &Shaker::stroke_mm},
    {"velocity_m_s", &Shaker::velocity_m_s}, {"acceleration_g", &Shaker::acceleration_g},
    {"moving_mass_kg", &Shaker::moving_mass_kg},
};

// The integral over f from f0 to f1 of P0 (f / f0)^s f^k: one segment's
// moment k (0: acceleration squared, -2: velocity, -4: displacement).
double segment_moment(double f0, double p0, double f1, double p1, double k) {
  // s is the segment's slope on log-log axes, so P(f) = scale f^s and the integrand is scale f^(s
  // + k).
  const double s = std::log(p1 / p0) / std::log(f1 / f0);
  const double e = s + k + 1.0;
  const double scale = p0 * std::pow(f0, -s);
  // When s + k + 1 is near 0 the power-law integral becomes a logarithm, where dividing by e would
  // blow up. Example: a flat 0.01 G²/Hz from 20 to 2000 Hz has s = 0 and, for k = 0, e = 1, so
  // 0.01 × 1980 = 19.8 G², about 4.45 G RMS.
  if (std::fabs(e) < 1e-12) return scale * std::log(f1 / f0);
  return scale * (std::pow(f1, e) - std::pow(f0, e)) / e;
}

}  // namespace

Expected<Shaker> parse_shaker(std::string_view text, const std::string& file_name) {
  toml::table root;
  try {
    root = toml::parse(text, file_name);
  } catch (const toml::parse_error& error) {
    // The parse error's line is reported with the file name, so the message points into the TOML
    // source.
    return unexpected(cli::at_line(file_name, static_cast<long>(error.source().begin.line)) +
                      std::string(error.description()));
  }
  Shaker shaker;
  // Without a name key, the file name stripped of its directories is used.
  shaker.name = root["name"].value_or(std::filesystem::path(file_name).filename().string());
  for (const Rating& rating : RATINGS) {
    const std::optional<double> value = root[rating.key].value<double>();
    if (!value) return unexpected(file_name + ": " + rating.key + ": missing, or not a number");
    // Written as !(value > 0) so that NaN is refused along with zero and negatives; infinity is
    // refused by the second test.
    if (!(*value > 0.0) || !std::isfinite(*value)) return unexpected(file_name + ": " + rating.key + ": not above 0");
    shaker.*rating.field = *value;
  }
  // This runs after the ratings, so a missing rating is reported before a stray key; any key other
  // than name and the five ratings is an error.
  for (const auto& [key, node] : root) {
    bool known = key.str() == "name";
    for (const Rating& rating : RATINGS) known = known || key.str() == rating.key;
    if (!known) return unexpected(file_name + ": " + std::string(key.str()) + ": not a shaker rating");
  }
  return shaker;
}

Expected<Shaker> read_shaker(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return unexpected(file.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  // The path's string serves as file_name, so messages carry it and the default name is its last
  // component.
  return parse_shaker(text.str(), file.string());
}

Motion psd_motion(const std::vector<spectrum::PsdBreakpoint>& psd) {
  double a2 = 0.0, v2 = 0.0, d2 = 0.0;
  // Segments join consecutive breakpoints; fewer than two breakpoints give zero motion.
  for (std::size_t i = 0; i + 1 < psd.size(); ++i) {
    const spectrum::PsdBreakpoint& a = psd[i];
    const spectrum::PsdBreakpoint& b = psd[i + 1];
    a2 += segment_moment(a.freq_hz, a.level, b.freq_hz, b.level, 0.0);
    v2 += segment_moment(a.freq_hz, a.level, b.freq_hz, b.level, -2.0);
    d2 += segment_moment(a.freq_hz, a.level, b.freq_hz, b.level, -4.0);
  }
  const double omega_unit = 2.0 * PI_;
  // Velocity is acceleration over 2πf and displacement over (2πf)²; the f is already in the
  // moments, so only 2π and G in m/s² remain, and displacement goes from m to mm.
  return {std::sqrt(a2), std::sqrt(v2) * G_M_PER_S2 / omega_unit,
          std::sqrt(d2) * G_M_PER_S2 / (omega_unit * omega_unit) * 1000.0};
}

// Positive when demand exceeds rating, zero at the rating, negative within it.
double LimitCheck::over_db() const { return spectrum::AMPLITUDE_DB * std::log10(demand / rating); }

std::vector<LimitCheck> shaker_checks(const Shaker& shaker, double payload_kg, const Motion& motion) {
  // The payload moves with the armature, so both masses count in the force.
  const double moved_kg = shaker.moving_mass_kg + payload_kg;
  // Force is mass times RMS acceleration in m/s², an RMS force in N. Stroke doubles the
  // three-sigma displacement: 5 mm RMS gives 30 mm peak to peak.
  return {
      {"force (RMS)", "N", moved_kg * motion.grms * G_M_PER_S2, shaker.force_n},
      {"stroke (peak to peak, six sigma)", "mm", 2.0 * THREE_SIGMA * motion.displacement_mm, shaker.stroke_mm},
      {"velocity (three sigma)", "m/s", THREE_SIGMA * motion.velocity_m_s, shaker.velocity_m_s},
      {"acceleration (three sigma)", "G", THREE_SIGMA * motion.grms, shaker.acceleration_g},
  };
}

std::string shaker_table(const Shaker& shaker, double payload_kg, const std::vector<LimitCheck>& checks) {
  std::string text = formatted(" Shaker %s, moving mass %g kg with a payload of %g kg:\n", shaker.name.c_str(),
                               shaker.moving_mass_kg, payload_kg);
  for (const LimitCheck& c : checks) {
    // Within its rating a check shows the share used, e.g. 40 of 50 as (80 %); beyond it, the dB
    // over.
    text += formatted("   %-34s %10.4g %-3s of %10.4g %-3s %s\n", c.what.c_str(), c.demand, c.unit.c_str(), c.rating,
                      c.unit.c_str(),
                      c.within() ? formatted("(%.0f %%)", 100.0 * c.demand / c.rating).c_str()
                                 : formatted("BEYOND by %.2f dB", c.over_db()).c_str());
  }
  return text;
}

std::string limits_exceeded(const std::vector<LimitCheck>& checks) {
  std::string text;
  for (const LimitCheck& c : checks) {
    // Every exceeded rating is listed, joined by "; "; the string stays empty when all are within.
    if (c.within()) continue;
    text += formatted("%s%s %.4g %s, %.3g times the rated %g %s (%+.2f dB)", text.empty() ? "" : "; ", c.what.c_str(),
                      c.demand, c.unit.c_str(), c.demand / c.rating, c.rating, c.unit.c_str(), c.over_db());
  }
  return text;
}

}  // namespace kolmaren::judge
