/*
 * Formats a run's overall acceleration for the chosen unit system and names the peak CSV column.
 */
#include "compare/shown_units.h"

#include "cli/human.h"

namespace kolmaren::compare {

std::string overall_text(const RunFiles& run, UnitSystem units) {
  const std::string& printed = run.files.report.overall.text;
  if (printed.empty()) return "not known";
  // In G the vrs.out text is kept as printed; other systems scale overall_grms.
  if (units == UnitSystem::g_inch) return printed + " GRMS";
  return cli::significant(run.files.overall_grms * spectrum::acceleration_factor(units)) + " " +
         spectrum::rms_acceleration_unit(units);
}

const char* peak_column(UnitSystem units) { return units == UnitSystem::si ? "m_per_s2" : "g"; }

}  // namespace kolmaren::compare
