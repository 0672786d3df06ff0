// Reads back what gnuplot put in an SVG page and a PNG header, so tests can
// check the drawing rather than the script that asked for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kolmaren::plot::testing {

// One plotted element. gnuplot wraps each in <g id="gnuplot_plot_<n><p>">,
// where <p> is the multiplot panel: 'a' for the first. The pages draw their
// data without a title (its <title> is then the id) and every legend entry
// as a data-less element of its own, titled with its text.
struct SvgCurve {
  std::string title;   // the legend entry's text; empty for data
  int panel = 0;       // 0 for the first panel
  int vertices = 0;    // line points of data
  int markers = 0;     // point markers of data
  std::string colour;  // the path's stroke, e.g. "rgb(  0, 114, 178)"
  bool legend = false;
};

std::vector<SvgCurve> svg_curves(const std::string& svg);

// The characters of every <text> element, tspans joined, markup removed.
std::vector<std::string> svg_texts(const std::string& svg);

struct PngSize {
  int width = 0;
  int height = 0;
};

// Width and height from the IHDR chunk; zeros when the file is no PNG.
PngSize png_size(const std::filesystem::path& file);

}  // namespace kolmaren::plot::testing
