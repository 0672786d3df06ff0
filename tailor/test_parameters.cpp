#include "tailor/test_parameters.h"

#include "spectrum/sweep.h"

namespace kolmaren::tailor {

AnalysisParameters run_parameters(int fatigue_choice, double q, double duration_s) {
  AnalysisParameters params{};
  set_fatigue_choice(params, fatigue_choice);
  set_damping(params, DAMPING_RATIO_FORMAT + 1, q);  // any other format: the answer is Q
  params.duration = duration_s;
  return params;
}

}  // namespace kolmaren::tailor
