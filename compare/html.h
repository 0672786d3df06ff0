// kolmaren-compare's report as one self-contained HTML file: the question
// and the verdict, both runs' inputs, the requirement, the smallest margins,
// where the margins fall short, over-test and the 1 Hz grid is in doubt, the
// page of pictures inline, and the program and command line.
#pragma once

#include <string>
#include <vector>

#include "compare/margins.h"
#include "compare/run.h"
#include "page/html_report.h"
#include "spectrum/units.h"

namespace kolmaren::compare {

// What a report of a test against a mission shows of the mission in the
// place of a field run's inputs, and the console summary with its phases.
struct MissionReport {
  page::HtmlTable mission;
  page::HtmlTable phases;
  std::string summary;
};

// `svgs` are the comparison's panels, or none with `no_picture` saying why;
// levels and overall values in `units`.
std::string comparison_html(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                            const Comparison& comparison, const std::vector<std::string>& svgs,
                            const std::string& no_picture,
                            const std::string& program, const std::string& command_line,
                            const MissionReport* mission = nullptr,
                            spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

}  // namespace kolmaren::compare
