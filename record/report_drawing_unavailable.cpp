// A build without gnuplot writes the record's report without pictures.
#include "record/report.h"

namespace kolmaren::record {

std::vector<std::string> channel_svgs(const page::Figure&, std::string& error) {
  error = "this build cannot draw: gnuplot with the svg and pngcairo terminals was not found when it was built";
  return {};
}

}  // namespace kolmaren::record
