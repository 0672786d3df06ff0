/*
 * Prints the console's part of an analysis through the Console it is given: the fatigue
 * parameters, the input table, the overall values in G and inch (and again in other units when
 * asked), and the sweep's progress dots.
 */
#include "app/console_report.h"

#include "cli/human.h"
#include "output/formats.h"

namespace kolmaren {

void print_fatigue_parameters(Console& console, const AnalysisParameters& params) {
  console.printf("\n  Q=%lf \n", params.q);
  console.printf("\n fe=%lf \n", params.fatigue_exponent);
}

void print_input_table(Console& console, const BreakpointTable& bp, const SlopeTable& slopes) {
  for_each_input_table_line(bp, slopes, [&](const Line& line) { console.print(line); });
}

void print_overall_summary(Console& console, const OverallValues& overall) {
  console << "\n Overall Acceleration = " << overall.acceleration << " GRMS ";
  console.endl();
  console << " Overall Velocity     = " << overall.velocity << " (inch RMS)/sec";
  console.endl();
  console << " Overall Displacement = " << overall.displacement << " (inch RMS)";
  console.endl();
  // Three sigma is three times the RMS value, e.g. 0.02 inch RMS shows as 0.06 inch three sigma.
  console << " Overall Displacement = " << overall.displacement * 3.0
          << " (inch three sigma)";
  console.endl();
  console << "\n  Input points written to file:  vrs.in ";
  console.endl();
}

void print_overall_in_units(Console& console, const OverallValues& overall, spectrum::UnitSystem units) {
  using namespace spectrum;
  const auto line = [&console](const char* what, double value, const char* unit) {
    // The name is padded to 12 columns so the equals signs line up, and the value goes through
    // cli::significant before it is printed as text.
    console.printf(" Overall %-12s = %s %s\n", what, cli::significant(value).c_str(), unit);
  };
  console.printf("\n\n Overall values in %s units (velocity and displacement from kolmaren's inch values):\n",
                 units == UnitSystem::si ? "SI" : "G and inch");
  // Each value is scaled by its factor for the chosen units; the velocity and displacement labels
  // are chosen here from units.
  line("Acceleration", overall.acceleration * acceleration_factor(units), rms_acceleration_unit(units));
  line("Velocity", overall.velocity * velocity_factor(units),
       units == UnitSystem::si ? "m/s RMS" : "(inch RMS)/sec");
  line("Displacement", overall.displacement * displacement_factor(units),
       units == UnitSystem::si ? "mm RMS" : "(inch RMS)");
}

void print_sweep_progress(Console& console, int rows) {
  console.print("\n*********Output Parameters************************ \n");
  console.print("\n calculating..");
  // A dot as the 15th, 30th, ... row begins: floor(rows / 15) dots.
  int progress = 0;
  // The loop only counts rows and computes nothing, e.g. 264 rows give 17 dots, and the last 9
  // rows add none.
  for (int r = 0; r < rows; ++r) {
    if (++progress == PROGRESS_DOT_PERIOD) {
      console.print(".");
      progress = 0;
    }
  }
}

}  // namespace kolmaren
