#include "page/page.h"

#include <algorithm>
#include <cstdio>

#include "results/grid_accuracy.h"

namespace kolmaren::page {
namespace {

// Legend size in pixels, as gnuplot lays it out for the page font: it
// reckons every character at 0.7 of the font size, a text line at 1.5
// font sizes and the line sample at 4.25, and keeps the box about 0.75
// font sizes off the border.
constexpr double FONT_PX = PageLayout::FONT_SIZE;
constexpr double KEY_ROW_PX = 1.5 * PageLayout::KEY_SPACING * FONT_PX;
constexpr double KEY_CHAR_PX = 0.7 * FONT_PX;
constexpr double KEY_SAMPLE_PX = 4.25 * FONT_PX;
constexpr double KEY_OFFSET_PX = 0.75 * FONT_PX;

constexpr double PLOT_WIDTH_PX = PageLayout::WIDTH *
    (PageLayout::RIGHT - PageLayout::LEFT - PageLayout::SPACING_X) / 2.0;


// Steps added on top of a linear axis, at most, to make room for a legend.
constexpr int MORE_LINEAR_STEPS = 4;

std::size_t text_width(const std::string& text) {
  // UTF-8 continuation bytes do not start a character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

BoxSize key_size(const Panel& panel, double plot_height) {
  std::size_t widest = text_width(panel.shade_title);
  for (const Curve& curve : panel.curves) widest = std::max(widest, text_width(curve.title));
  const std::size_t rows = panel.curves.size() + (panel.shade_title.empty() ? 0 : 1);
  return {(KEY_OFFSET_PX + KEY_SAMPLE_PX + KEY_CHAR_PX * static_cast<double>(widest)) / PLOT_WIDTH_PX,
          (KEY_OFFSET_PX + KEY_ROW_PX * static_cast<double>(rows)) / plot_height};
}

std::optional<Corner> free_corner(const Panel& panel, BoxSize box) {
  std::vector<std::vector<Point>> curves;
  for (const Curve& curve : panel.curves) curves.push_back(curve.points);
  for (Corner corner : {Corner::TopLeft, Corner::TopRight, Corner::BottomRight, Corner::BottomLeft}) {
    const bool free = panel.y_linear ? corner_is_free(curves, panel.x, *panel.y_linear, corner, box)
                                     : corner_is_free(curves, panel.x, panel.y, corner, box);
    if (free) return corner;
  }
  return std::nullopt;
}

void place_key_linear(Panel& panel, BoxSize box) {
  for (int more = 0; more <= MORE_LINEAR_STEPS; ++more) {
    if (more > 0) panel.y_linear->high += panel.y_linear->step;
    if (const std::optional<Corner> corner = free_corner(panel, box)) {
      panel.key = *corner;
      return;
    }
  }
  panel.key = Corner::TopLeft;
}

}  // namespace

double plot_height_px(std::size_t title_lines) {
  return PageLayout::HEIGHT * (page_top(title_lines) - PageLayout::BOTTOM - PageLayout::SPACING_Y) / 2.0;
}

void place_key(Panel& panel, double plot_height) {
  if (panel.curves.empty()) return;
  const BoxSize box = key_size(panel, plot_height);
  if (panel.y_linear) {
    place_key_linear(panel, box);
    return;
  }
  for (int widened = 0; widened < 3; ++widened) {
    if (widened == 1) ++panel.y.high;
    if (widened == 2) --panel.y.low;
    if (const std::optional<Corner> corner = free_corner(panel, box)) {
      panel.key = *corner;
      return;
    }
  }
  panel.key = Corner::TopLeft;
}


std::string shade_legend() {
  char text[96];
  std::snprintf(text, sizeof text, "response may be off by over %g %%", results::FLAGGED_DEVIATION_PERCENT);
  return text;
}

double page_top(std::size_t title_lines) {
  return PageLayout::TOP - TITLE_LINE_FRACTION * static_cast<double>(title_lines > 1 ? title_lines - 1 : 0);
}

bool has_curves(const Figure& figure) {
  return std::any_of(figure.panels.begin(), figure.panels.end(),
                     [](const Panel& panel) { return !panel.curves.empty(); });
}

}  // namespace kolmaren::page
