// A build without gnuplot compares but does not draw.
#include "compare/drawing.h"

namespace kolmaren::compare {

namespace {
// Every entry point gives this same sentence, so the reason told before any work matches the error
// a drawing call would later return.
constexpr const char* CANNOT_DRAW =
    "this build cannot draw: gnuplot with the svg and pngcairo terminals was not found when it was built";
}

std::string drawing_problem(const std::string&) { return CANNOT_DRAW; }

// With nothing to draw, the name is returned as given.
std::string drawing_names(const std::string& name) { return name; }

// No files, so nothing is listed as written.
std::vector<std::string> drawing_files(const std::string&) { return {}; }

std::string draw_comparison(const RunFiles&, const RunFiles&, const Requirement&, const Comparison&,
                            const std::string&, const PhaseShares*, spectrum::UnitSystem) {
  return CANNOT_DRAW;
}

// `error` is set and the list left empty, as the header asks when panels cannot be drawn.
std::vector<std::string> comparison_svgs(const RunFiles&, const RunFiles&, const Requirement&, const Comparison&,
                                         std::string& error, const PhaseShares*, spectrum::UnitSystem) {
  error = CANNOT_DRAW;
  return {};
}

}  // namespace kolmaren::compare
