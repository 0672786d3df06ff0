// kolmaren-plot's page: the four panels of the runs' result files.
#pragma once

#include <vector>

#include "page/page.h"
#include "plot/run.h"

namespace kolmaren::plot {

using page::Figure;

// Runs with nothing to draw are left out of the page.
Figure build_figure(const std::vector<Run>& runs);


}  // namespace kolmaren::plot
