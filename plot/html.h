// kolmaren-plot's report as one self-contained HTML file: each run's
// summary (overall acceleration, Q, fatigue exponents, duration, PSD
// breakpoints), what was left out and why, the panels inline, and the
// program and command line.
#pragma once

#include <string>
#include <vector>

#include "plot/run.h"

namespace kolmaren::plot {

// `svgs` are the page's panels, or none with `no_picture` saying why.
std::string runs_html(const std::vector<Run>& runs, const std::vector<std::string>& svgs,
                      const std::string& no_picture, const std::string& program, const std::string& command_line);

}  // namespace kolmaren::plot
