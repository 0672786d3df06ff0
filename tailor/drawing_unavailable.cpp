// A build without gnuplot tailors and writes its report without pictures.
#include "tailor/report.h"

namespace kolmaren::tailor {

std::vector<std::string> tailor_svgs(const page::Figure&, std::string& error) {
  error = "this build cannot draw: gnuplot with the svg and pngcairo terminals was not found when it was built";
  return {};
}

}  // namespace kolmaren::tailor
