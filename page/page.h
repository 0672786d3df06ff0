// A page of four panels, decided down to colours, ranges and legend
// corners, so that drawing it is a plain translation for gnuplot. The
// programs that draw (kolmaren-plot, kolmaren-compare) fill it each with
// their own curves.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "page/axes.h"
#include "page/point.h"

namespace kolmaren::page {

// Page size in pixels (the SVG uses the same units) and the plot areas'
// place on it, as fractions of the page. Fixed margins give all four panels
// plot areas of one size, whatever their legends and tic labels hold.
struct PageLayout {
  static constexpr int WIDTH = 1600;
  static constexpr int HEIGHT = 1200;
  static constexpr double LEFT = 0.065;
  static constexpr double RIGHT = 0.975;
  static constexpr double BOTTOM = 0.065;
  static constexpr double TOP = 0.91;
  static constexpr double SPACING_X = 0.08;
  static constexpr double SPACING_Y = 0.115;
  // Text heights in SVG pixels. pngcairo reads font sizes as points and
  // draws them a third larger, so the PNG gets three quarters of these.
  static constexpr double FONT_SIZE = 15;
  static constexpr double TITLE_FONT_SIZE = 17;
  static constexpr double PAGE_TITLE_FONT_SIZE = 20;
  static constexpr double PNG_POINTS_PER_PIXEL = 0.75;
  // pngcairo draws markers smaller than the SVG does for the same size.
  static constexpr double PNG_POINT_SCALE = 1.5;
  static constexpr double KEY_SPACING = 1.15;  // legend line height, in text lines
};

struct Curve {
  std::string title;   // the legend entry
  std::string colour;  // "#rrggbb"
  int dash = 1;        // gnuplot dash type; 1 is solid
  bool marked = false; // every point gets a marker (the PSD's breakpoints)
  std::vector<Point> points;
};

// A stretch of natural frequencies shaded behind the curves.
struct Shade {
  double from_hz;
  double to_hz;
};

struct Panel {
  std::string title;
  std::string x_title;
  std::string y_title;
  std::string sources;  // the files the curves come from, for an empty panel
  std::vector<Curve> curves;
  DecadeRange x;
  DecadeRange y;
  bool label_every_y_decade = false;
  double y_tic_font_px = PageLayout::FONT_SIZE;  // smaller where many decades share the axis
  Corner key = Corner::TopLeft;
  std::vector<Shade> shades;  // where the response may be off (the 1 Hz grid)
  std::string shade_title;    // its legend entry; empty without shades
  std::optional<LinearRange> y_linear;  // a linear y axis instead of y (margins in dB)
};

struct Figure {
  std::vector<std::string> title;  // one line per run
  std::array<Panel, 4> panels;
};

// The legend entry of the shading.
std::string shade_legend();

// Page title lines take this much of the page's height each beyond the
// first, which the plot areas give up.
inline constexpr double TITLE_LINE_FRACTION = 0.024;

// The top of the plot areas for a title of this many lines.
double page_top(std::size_t title_lines);

// Colours that stay apart for colour-blind readers and in grey print.
inline constexpr std::array<const char*, 7> PALETTE = {
    "#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#000000"};

// The shading of natural frequencies where the response may be off: light
// enough to leave every curve and grid line readable, also in grey print.
inline constexpr const char* SHADE_COLOUR = "#e4e4e4";

// The plot areas' height in pixels for a page title of this many lines.
double plot_height_px(std::size_t title_lines);

// Puts the panel's legend in a corner no curve passes through; where there
// is none, one more decade on top of a log axis usually makes room, else one
// more at the bottom too (a few more steps on top of a linear axis), and
// failing that the legend's opaque box covers the top left.
void place_key(Panel& panel, double plot_height);

bool has_curves(const Figure& figure);

}  // namespace kolmaren::page
