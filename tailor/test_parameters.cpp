#include "tailor/test_parameters.h"

#include <cstdlib>

#include "output/formats.h"
#include "spectrum/sweep.h"

namespace kolmaren::tailor {

AnalysisParameters run_parameters(int fatigue_choice, double q, double duration_s) {
  AnalysisParameters params{};
  set_fatigue_choice(params, fatigue_choice);
  set_damping(params, DAMPING_RATIO_FORMAT + 1, q);  // any other format: the answer is Q
  params.duration = duration_s;
  return params;
}

double as_printed(double value) {
  const Line line = spectrum_row(0.0, value);  // "%lf %10.5g\n"
  const char* field = line.text;
  while (*field != ' ') ++field;
  return std::strtod(field, nullptr);
}

}  // namespace kolmaren::tailor
