/*
 * Formats what each mission phase gives at a natural frequency. It builds a line of damage shares
 * sorted largest first, a line naming the phase the extreme-response envelope takes, and a CSV
 * with a row for each natural frequency and phase. The shares and the enveloping phase come from
 * mission::damage_share and mission::enveloping_phase; here they are only ordered, scaled and
 * written.
 */
#include "compare/phase_shares.h"

#include <algorithm>
#include <numeric>

#include "cli/formatted.h"
#include "cli/human.h"
#include "cli/messages.h"
#include "compare/report.h"
#include "compare/shown_units.h"

namespace kolmaren::compare {
namespace {

constexpr double PER_CENT = 100.0;

// A phase name as one CSV field: quoted when it holds a comma, a quote or
// a line end, its quotes doubled.
std::string csv_field(const std::string& text) {
  // For example, take-off, climb becomes "take-off, climb", and a"b becomes "a""b"; names with
  // none of these characters pass unchanged.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Ten significant digits, so the CSV keeps more precision than the printed lines.
std::string value_field(double value) { return cli::formatted("%.10g", value); }

}  // namespace

std::string damage_shares_line(const mission::MissionSpectra& mission, std::size_t fatigue, std::size_t row) {
  const auto& total = mission.total;
  // Phase indices are sorted rather than the phases themselves, so each share is looked up afresh
  // from the mission.
  std::vector<std::size_t> order(mission.phases.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto share = [&](std::size_t p) { return mission::damage_share(mission, p, fatigue, row); };
  // The stable sort keeps phases with equal shares in mission order. Each share, a fraction, is
  // shown times 100 with one decimal.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return share(a) > share(b); });
  std::string text = cli::formatted("fatigue b=%g at %.2f Hz:", total.fatigue[fatigue].exponent, total.fn_hz[row]);
  for (std::size_t k = 0; k < order.size(); ++k) {
    text += cli::formatted("%s %s %.1f %%", k == 0 ? "" : ",", cli::printable(mission.phases[order[k]].name).c_str(),
                               PER_CENT * share(order[k]));
  }
  return text;
}

std::string enveloping_phase_line(const mission::MissionSpectra& mission, std::size_t row) {
  const mission::PhaseSpectra& phase = mission.phases[mission::enveloping_phase(mission, row)];
  // A phase measured in a record reports the record's largest peak instead of an exposure
  // duration.
  if (phase.exposure.source == results::SpectraSource::measured) {
    return cli::formatted("extreme response at %.2f Hz: %s (the largest peak measured in its record)",
                          mission.total.fn_hz[row], cli::printable(phase.name).c_str());
  }
  return cli::formatted("extreme response at %.2f Hz: %s (over its whole exposure, %s)", mission.total.fn_hz[row],
                        cli::printable(phase.name).c_str(), cli::human_duration(phase.exposure.duration_s).c_str());
}

std::string phase_shares_csv(const mission::MissionSpectra& mission, const std::vector<std::string>& fn_text,
                             spectrum::UnitSystem units) {
  std::string text = "fn_hz,phase,response_" + std::string(spectrum::rms_acceleration_column(units)) + ",extreme_" +
                     peak_column(units);
  // Response and extreme values are in G and are scaled to the chosen units; the damage shares
  // have no unit and are written as they are.
  const double a = spectrum::acceleration_factor(units);
  for (const auto& fatigue : mission.total.fatigue) text += ",damage_share_" + exponent_token(fatigue.exponent);
  text += "\n";
  // Rows are grouped by natural frequency, with every phase under each one. fn_text and each
  // phase's arrays must hold at least as many entries as total.fn_hz.
  for (std::size_t i = 0; i < mission.total.fn_hz.size(); ++i) {
    for (std::size_t p = 0; p < mission.phases.size(); ++p) {
      const auto& spectra = mission.phases[p].exposure;
      text += fn_text[i] + "," + csv_field(mission.phases[p].name) + "," +
              value_field(spectra.response_grms[i] * a) + ",";
      // When a phase has no extreme response here the field is left empty. The comma before it and
      // the commas leading each share keep the column count fixed.
      if (spectra.extreme_response_grms[i]) text += value_field(*spectra.extreme_response_grms[i] * a);
      for (std::size_t j = 0; j < spectra.fatigue.size(); ++j) {
        text += "," + value_field(mission::damage_share(mission, p, j, i));
      }
      text += "\n";
    }
  }
  return text;
}

}  // namespace kolmaren::compare
