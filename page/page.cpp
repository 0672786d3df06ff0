/*
 * Lays out a page of panels before gnuplot_script draws it. fit_ranges picks each panel's log axes
 * from its curves' points, and layout() turns the panels, legends and table into pixel boxes, one
 * row after another from the top. Legend widths are estimated from gnuplot's measured font
 * metrics, so key_columns and layout() agree on how many columns and rows each legend takes. The
 * file also gives runs their colours and markers by index, spreads a few markers along a curve,
 * and splits a figure into one-panel figures.
 */
#include "page/page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "results/grid_accuracy.h"

namespace kolmaren::page {
namespace {

// Legend widths as gnuplot's svg terminal lays them out for the page font
// (measured: a column of titles n characters long is 4.25 + 0.7 n font
// sizes wide), so that the columns it places fit under the panel; the
// browser's glyphs are narrower than gnuplot's estimate of them.
constexpr double KEY_CHAR_PX = 0.7 * PageLayout::FONT_SIZE;
constexpr double KEY_SAMPLE_PX = 4.25 * PageLayout::FONT_SIZE;

// Markers along a curve that is not marked at every point.
constexpr int MARKS_PER_CURVE = 9;

// A byte whose top two bits are 10 continues a UTF-8 character, so "é", two bytes, counts as one.
std::size_t text_width(const std::string& text) {
  // UTF-8 continuation bytes do not start a character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// For a 10-character title this gives 4.25 + 0.7 × 10 = 11.25 font sizes.
double entry_width_px(const std::string& title) {
  return KEY_SAMPLE_PX + KEY_CHAR_PX * static_cast<double>(text_width(title));
}

// A wide panel takes the full width between the margins. An ordinary one takes half of what is
// left after the gap between two panels.
double plot_width_px(bool wide, double page_width) {
  const double all = page_width - PageLayout::LEFT_PX - PageLayout::RIGHT_PX;
  return wide ? all : (all - PageLayout::GAP_X_PX) / 2.0;
}

// Ceiling division: 5 entries in 2 columns make 3 rows. columns must be at least 1, which
// key_columns ensures.
int rows(std::size_t entries, int columns) {
  return static_cast<int>((entries + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns));
}

// high starts at 0, so an extent whose values were all at or below zero also reads as empty, like
// one that took nothing.
struct Extent {
  double low = std::numeric_limits<double>::infinity();
  double high = 0.0;
  void take(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  bool empty() const { return high == 0.0; }
};

}  // namespace

// The index wraps around the palette: index PALETTE.size() gets the first colour again.
const char* run_colour(std::size_t index) { return PALETTE[index % PALETTE.size()]; }
int run_marker(std::size_t index) { return MARKERS[index % MARKERS.size()]; }
const char* phase_colour(std::size_t phase) { return PHASE_PALETTE[phase % PHASE_PALETTE.size()]; }

// With no points at all, low stays +infinity and high stays -infinity, so low ends above high.
CurvesExtent curves_y_extent(const Panel& panel) {
  CurvesExtent extent{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const Curve& curve : panel.curves) {
    for (const Point& p : curve.points) {
      extent.low = std::min(extent.low, p.y);
      extent.high = std::max(extent.high, p.y);
    }
  }
  return extent;
}

std::string shade_legend() {
  char text[96];
  std::snprintf(text, sizeof text, "response may be off by over %g %%", results::FLAGGED_DEVIATION_PERCENT);
  return text;
}

// The panel's own key comes first, then one box entry for each shading that has stretches.
// layout() and the plot both use this list, so the space reserved matches what is drawn.
std::vector<KeyEntry> key_entries(const Panel& panel) {
  std::vector<KeyEntry> entries = panel.key;
  for (const Shading& shading : panel.shadings) {
    if (!shading.stretches.empty()) entries.push_back({shading.title, shading.colour, DASH_SOLID, NO_MARKER, true});
  }
  return entries;
}

// Places MARKS_PER_CURVE evenly spaced on a log x scale and marks the nearest point to each. For x
// from 1 to 1000 the pitch is 3/9 of a decade. Run 0 of 2 is offset by a quarter pitch and run 1
// by three quarters, so the markers of two runs alternate rather than overlap.
std::vector<Point> spread_marks(const std::vector<Point>& points, std::size_t run, std::size_t runs) {
  std::vector<Point> marks;
  if (points.empty()) return marks;
  const double first = std::log10(points.front().x);
  const double last = std::log10(points.back().x);
  const double pitch = (last - first) / MARKS_PER_CURVE;
  // A single point, equal ends, or ends whose logarithms are not numbers leave no positive pitch,
  // so only the first point is marked.
  if (!(pitch > 0.0)) return {points.front()};
  const double offset = pitch * (static_cast<double>(run) + 0.5) / static_cast<double>(std::max<std::size_t>(runs, 1));
  std::size_t i = 0;
  for (int k = 0; k < MARKS_PER_CURVE; ++k) {
    const double at = first + offset + pitch * k;
    while (i + 1 < points.size() && std::log10(points[i + 1].x) <= at) ++i;
    // The nearer of the two points around the place.
    const std::size_t nearest =
        i + 1 < points.size() && std::log10(points[i + 1].x) - at < at - std::log10(points[i].x) ? i + 1 : i;
    // When two places share the same nearest point, only one mark is made.
    if (marks.empty() || marks.back().x != points[nearest].x) marks.push_back(points[nearest]);
  }
  return marks;
}

void fit_ranges(Figure& figure) {
  for (Panel& panel : figure.panels) {
    // Panels with one x title share the axis, so that a peak of the
    // response sits above the one of the fatigue spectrum.
    Extent x;
    // Every panel with the same x title, this one included, feeds the range.
    for (const Panel& other : figure.panels) {
      if (other.x_title != panel.x_title) continue;
      for (const Curve& curve : other.curves) {
        for (const Point& p : curve.points) x.take(p.x);
      }
    }
    // Panels with no points fall back to 1 to 10⁴ on x and 1 to 10 on y.
    panel.x = x.empty() ? LogRange{1.0, 1e4} : log_range(x.low, x.high);
    if (panel.y_linear) continue;
    Extent y;
    for (const Curve& curve : panel.curves) {
      for (const Point& p : curve.points) y.take(p.y);
    }
    panel.y = y.empty() ? LogRange{1.0, 10.0} : log_range(y.low, y.high);
  }
}

// As many columns of the widest entry as fit in width_px, at least one and no more than there are
// entries: 460 px with a widest entry of 100 px and 3 entries gives 3 columns.
int key_columns(const std::vector<KeyEntry>& key, double width_px) {
  double widest = 0.0;
  for (const KeyEntry& entry : key) widest = std::max(widest, entry_width_px(entry.title));
  if (widest <= 0.0) return 1;
  return std::clamp(static_cast<int>(width_px / widest), 1, std::max(1, static_cast<int>(key.size())));
}

Layout layout(const Figure& figure) {
  Layout out;
  out.width = figure.width;
  double top = PageLayout::TITLE_TOP_PX + PageLayout::TITLE_LINE_PX * static_cast<double>(figure.title.size());
  std::size_t p = 0;
  while (p < figure.panels.size()) {
    // A row holds one wide panel, or two ordinary ones (one when the next is wide).
    const bool wide = figure.panels[p].wide;
    const bool pair = !wide && p + 1 < figure.panels.size() && !figure.panels[p + 1].wide;
    const std::size_t count = pair ? 2 : 1;
    const double plot_top = top + PageLayout::PANEL_TITLE_PX;
    const double plot_bottom = plot_top + PageLayout::PLOT_PX;
    const double width = plot_width_px(wide, out.width);
    int key_rows = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const std::vector<KeyEntry> entries = key_entries(figure.panels[p + k]);
      // The row's taller legend decides where the next row starts, so two panels side by side keep
      // level legends and neither runs into the row below.
      key_rows = std::max(key_rows, rows(entries.size(), key_columns(entries, width)));
    }
    for (std::size_t k = 0; k < count; ++k) {
      const double left = PageLayout::LEFT_PX + static_cast<double>(k) * (width + PageLayout::GAP_X_PX);
      PanelPlace place;
      place.plot = {left, left + width, plot_top, plot_bottom};
      place.key_top = plot_bottom + PageLayout::X_AXIS_PX;
      place.key_columns = key_columns(key_entries(figure.panels[p + k]), width);
      out.panels.push_back(place);
    }
    top = plot_bottom + PageLayout::X_AXIS_PX + PageLayout::KEY_ROW_PX * key_rows + PageLayout::KEY_GAP_PX;
    p += count;
  }
  out.table_top = top;
  std::vector<KeyEntry> table;
  for (const TableEntry& entry : figure.table) table.push_back({entry.text, entry.colour, entry.dash, entry.marker});
  // Up to 4 table entries stay in one column; more may spread over columns, but never more than
  // two.
  out.table_columns = figure.table.size() > 4 ? key_columns(table, plot_width_px(true, out.width)) : 1;
  out.table_columns = std::min(out.table_columns, 2);
  out.height = top + PageLayout::TABLE_ROW_PX * rows(figure.table.size(), out.table_columns) + PageLayout::BOTTOM_PX;
  return out;
}

// Each panel becomes a figure of its own, marked wide so that it spans the full width, and keeps
// the figure's table.
std::vector<Figure> panel_figures(const Figure& figure, int width) {
  std::vector<Figure> figures;
  for (const Panel& panel : figure.panels) {
    Figure one{{}, {panel}, figure.table, width};
    one.panels.front().wide = true;
    figures.push_back(std::move(one));
  }
  return figures;
}

bool has_curves(const Figure& figure) {
  return std::any_of(figure.panels.begin(), figure.panels.end(),
                     [](const Panel& panel) { return !panel.curves.empty(); });
}

}  // namespace kolmaren::page
