// The report's pictures, where this build has a gnuplot to draw them.
#include "page/html_report.h"
#include "page/picture.h"
#include "tailor/report.h"

namespace kolmaren::tailor {

std::vector<std::string> tailor_svgs(const page::Figure& figure, std::string& error) {
  return page::panel_svgs(figure, page::REPORT_PICTURE_WIDTH, error);
}

}  // namespace kolmaren::tailor
