// The two figures that the page needs from a run's text report vrs.out: the
// damping line (from which, with the fatigue file names, the run's Q is
// derived) and the overall acceleration (for the title and the legends).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/vrs_out.h"

namespace kolmaren::plot {

struct RunReport {
  results::ReportField damping;        // fraction of critical damping, as printed
  std::optional<std::string> overall;  // GRMS, as the report prints it
  std::vector<std::string> messages;
};

RunReport parse_report(std::string_view text, const std::string& name);

}  // namespace kolmaren::plot
