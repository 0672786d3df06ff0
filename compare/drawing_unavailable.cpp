// A build without gnuplot compares but does not draw.
#include "compare/drawing.h"

namespace kolmaren::compare {

std::string draw_comparison(const RunFiles&, const RunFiles&, const Requirement&, const Comparison&,
                            const std::string&) {
  return "this build cannot draw: gnuplot with the svg and pngcairo terminals was not found when it was built";
}

}  // namespace kolmaren::compare
