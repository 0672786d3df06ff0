// A page of panels, decided down to colours, ranges, legends and the place
// of every panel, so that drawing it is a plain translation for gnuplot.
// The programs that draw (kolmaren-plot, kolmaren-compare) fill it each
// with their own curves.
//
// Legends never sit on the data: each panel's legend is a row of entries
// under the panel, and what tells the runs apart (colour, marker, each
// run's details) is one table under all panels.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "page/axes.h"
#include "page/point.h"

namespace kolmaren::page {

// Sizes in SVG pixels. pngcairo reads font sizes as points and draws them a
// third larger, so the PNG gets three quarters of these.
struct PageLayout {
  static constexpr int WIDTH = 1600;
  static constexpr double FONT_SIZE = 15;
  static constexpr double TITLE_FONT_SIZE = 17;
  static constexpr double PAGE_TITLE_FONT_SIZE = 20;
  static constexpr double PNG_POINTS_PER_PIXEL = 0.75;
  // pngcairo draws markers smaller than the SVG does for the same size.
  static constexpr double PNG_POINT_SCALE = 1.5;

  static constexpr double LEFT_PX = 105;      // y tic labels and the y title
  static constexpr double GAP_X_PX = 125;     // between the two columns
  static constexpr double RIGHT_PX = 40;
  static constexpr double TITLE_TOP_PX = 18;
  static constexpr double TITLE_LINE_PX = 30;
  static constexpr double PANEL_TITLE_PX = 44;  // above each plot area
  static constexpr double PLOT_PX = 360;        // height of a plot area
  static constexpr double X_AXIS_PX = 64;       // tic labels and x title under it
  static constexpr double KEY_ROW_PX = 24;
  static constexpr double KEY_GAP_PX = 14;      // under a panel's legend
  static constexpr double TABLE_ROW_PX = 26;
  static constexpr double BOTTOM_PX = 24;
};

// gnuplot point types: filled circle, square, triangle up and down,
// diamond, and the open ones.
inline constexpr std::array<int, 8> MARKERS = {7, 5, 9, 11, 13, 6, 4, 8};
inline constexpr int NO_MARKER = 0;

// Dash types: solid, dashed, dotted, dash-dot, dash-dot-dot.
inline constexpr int DASH_SOLID = 1;
inline constexpr int DASH_DASHED = 2;
inline constexpr int DASH_DOTTED = 3;
inline constexpr int DASH_DOT = 4;
inline constexpr int DASH_DOT_DOT = 5;

struct Curve {
  std::string colour;  // "#rrggbb"
  int dash = DASH_SOLID;
  int marker = NO_MARKER;
  std::vector<Point> points;
  std::vector<Point> marks;  // where its markers go: every point, or a few spread out
};

// A panel's legend entry: a line sample (with its marker), or a filled box
// (a shading).
struct KeyEntry {
  std::string title;
  std::string colour;
  int dash = DASH_SOLID;
  int marker = NO_MARKER;
  bool box = false;
};

// A stretch of natural frequencies.
struct Shade {
  double from_hz;
  double to_hz;
};

// Stretches shaded in one colour behind the curves, from `bottom` to `top`
// of the plot area (fractions of its height): translucent, so that two
// shadings over one stretch both show.
struct Shading {
  std::string title;   // its legend entry
  std::string colour;
  std::vector<Shade> stretches;
  double bottom = 0.0;
  double top = 1.0;
};

struct Panel {
  std::string title;
  std::string x_title;
  std::string y_title;
  std::string sources;  // the files the curves come from, for an empty panel
  std::vector<Curve> curves;
  std::vector<KeyEntry> key;
  std::vector<Shading> shadings;
  LogRange x;
  LogRange y;
  std::optional<LinearRange> y_linear;  // a linear y axis instead of y (margins in dB)
  std::optional<LinearRange> x_linear;  // a linear x axis instead of x (time, amplitude)
  int max_y_labels = MAX_AXIS_LABELS;
  bool wide = false;  // takes the whole width of the page
};

// One line of the table under the panels: what one run looks like on the
// page and what it is.
struct TableEntry {
  std::string colour;
  int dash = DASH_SOLID;
  int marker = NO_MARKER;
  std::string text;
};

struct Figure {
  std::vector<std::string> title;  // the page's subject, one or two lines
  std::vector<Panel> panels;       // two to a row, a wide one on a row of its own
  std::vector<TableEntry> table;
  int width = PageLayout::WIDTH;   // pixels; narrower for one panel of a printed report
};

// Each panel of the figure as a figure of its own, `width` pixels wide,
// with the figure's table: a printed report keeps each on one page, its
// text as large as the page's column allows.
std::vector<Figure> panel_figures(const Figure& figure, int width);

// Colours that stay apart for colour-blind readers and in print: Okabe and
// Ito's palette, its yellow darkened to read on white.
inline constexpr std::array<const char*, 8> PALETTE = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                                       "#E69F00", "#56B4E9", "#000000", "#9E8B00"};
const char* run_colour(std::size_t index);
int run_marker(std::size_t index);

// A mission's phases, drawn beside a field in run_colour(0) and a test in
// run_colour(1): eight colours, none either run's and none black (the ink
// of legend entries that stand for a kind of line, such as an exponent's
// dash). The palette's other five, then Tol's indigo and wine and a dark
// grey, all dark enough to read on white and apart in grey print.
inline constexpr std::array<const char*, 8> PHASE_PALETTE = {"#009E73", "#CC79A7", "#E69F00", "#56B4E9",
                                                             "#9E8B00", "#332288", "#882255", "#666666"};
// Phase p's colour; past eight phases they come round again.
const char* phase_colour(std::size_t phase);

// The smallest and largest y over a panel's curves, for a linear axis
// drawn from them; {+inf, -inf} where the panel has no point.
struct CurvesExtent {
  double low;
  double high;
};
CurvesExtent curves_y_extent(const Panel& panel);

// The shading of natural frequencies where the response may be off: light
// enough to leave every curve and grid line readable, also in grey print.
inline constexpr const char* SHADE_COLOUR = "#d0d0d0";
// Neutral ink for legend entries that stand for a kind of line, not a run.
inline constexpr const char* INK = "#000000";

// The legend entry of the grid shading.
std::string shade_legend();

// A few markers along a curve, evenly in log frequency; the runs' markers
// are offset from each other so that identical curves still show each.
std::vector<Point> spread_marks(const std::vector<Point>& points, std::size_t run, std::size_t runs);

// Sets each panel's x range from the curves of every panel with its x
// title, and its log y range from its own curves, with a margin.
void fit_ranges(Figure& figure);

// Where everything goes, in pixels from the page's top left corner.
struct Box {
  double left;
  double right;
  double top;
  double bottom;
};
struct PanelPlace {
  Box plot;                // the plot area
  double key_top = 0.0;    // the first legend row
  int key_columns = 1;
};
struct Layout {
  double width = PageLayout::WIDTH;
  double height = 0.0;
  std::vector<PanelPlace> panels;
  double table_top = 0.0;
  int table_columns = 1;
};
Layout layout(const Figure& figure);

// The panel's legend: its own entries, then one box per shading.
std::vector<KeyEntry> key_entries(const Panel& panel);

// The columns a legend takes under a panel this wide.
int key_columns(const std::vector<KeyEntry>& key, double width_px);

bool has_curves(const Figure& figure);

}  // namespace kolmaren::page
