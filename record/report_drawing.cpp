// The report's pictures, where this build has a gnuplot to draw them.
#include "page/html_report.h"
#include "page/picture.h"
#include "record/report.h"

namespace kolmaren::record {

std::vector<std::string> channel_svgs(const page::Figure& figure, std::string& error) {
  return page::panel_svgs(figure, page::REPORT_PICTURE_WIDTH, error);
}

}  // namespace kolmaren::record
