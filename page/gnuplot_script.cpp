/*
 * Turns a Figure into one gnuplot script. The script opens with every curve's points and marks as
 * named data blocks. Then, for each requested format, it sets a terminal and an output and writes
 * the same page from those blocks. A page is a multiplot: for each panel it pins the margins to
 * the box layout() gave, sets up the axes and the shading rectangles, and issues one plot command
 * whose curves carry no titles and whose legend comes from keyentry items. The table follows as a
 * legend without a plot. Titles and labels pass through gnuplot_quote or gnuplot_lines, and
 * numbers pass through number().
 */
#include "page/gnuplot_script.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "cli/messages.h"

namespace kolmaren::page {
namespace {

constexpr const char* GRID_MAJOR = "lt 1 lc rgb '#9a9a9a' lw 0.8";
constexpr const char* GRID_MINOR = "lt 1 lc rgb '#e2e2e2' lw 0.6";
constexpr double LINE_WIDTH = 1.6;
constexpr double MARKER_SIZE = 1.0;
// Shadings are translucent so that two over one stretch both show.
constexpr double SHADE_OPACITY = 0.45;

// std::to_chars gives the shortest text that reads back as the same double, and it does not depend
// on the locale, so a decimal point never becomes a comma.
std::string number(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The data block names shared by write_data_blocks and the plot command: panel 0, curve 2 is
// "$p0c2" and its markers are "$p0c2m". Both callers must pass the same panel and curve indices.
std::string block_name(std::size_t panel, std::size_t curve, const char* what) {
  return "$p" + std::to_string(panel) + "c" + std::to_string(curve) + what;
}

// A gnuplot inline data block: the name with "<< EOD", one "x y" line per point, and a closing
// "EOD".
void write_block(std::ostream& out, const std::string& name, const std::vector<Point>& points) {
  out << name << " << EOD\n";
  for (const Point& point : points) out << number(point.x) << ' ' << number(point.y) << '\n';
  out << "EOD\n";
}

// The blocks are written once, at the head of the script, so the SVG page and the PNG page that
// follow both plot from them.
void write_data_blocks(std::ostream& out, const Figure& figure) {
  for (std::size_t p = 0; p < figure.panels.size(); ++p) {
    const Panel& panel = figure.panels[p];
    for (std::size_t c = 0; c < panel.curves.size(); ++c) {
      write_block(out, block_name(p, c, ""), panel.curves[c].points);
      if (!panel.curves[c].marks.empty()) write_block(out, block_name(p, c, "m"), panel.curves[c].marks);
    }
  }
}

// An explicit tic list with one "label position level" item per tic, where level 0 is a major tic
// and 1 a minor one: a major tic labelled L at 100 becomes 'L' 100 0.
std::string tic_list(LogRange range, int max_labels) {
  std::string list = "(";
  bool first = true;
  for (const Tic& tic : log_tics(range, max_labels)) {
    list += (first ? "" : ", ") + gnuplot_quote(tic.label) + " " + number(tic.at) + (tic.major ? " 0" : " 1");
    first = false;
  }
  return list + ")";
}

std::string range(LogRange r) { return "[" + number(r.low) + ":" + number(r.high) + "]"; }

// Font sizes for one terminal: `scale` turns SVG pixels into its units.
std::string font(double size, double scale) {
  return "font 'sans-serif," + number(size * scale) + "'";
}

// A line without a marker gives " with lines lc rgb 'C' dt D". A marker turns it into
// "linespoints" and adds " pt M ps 1". Markers alone (line false) give "points" with no dash type.
std::string style(const std::string& colour, int dash, int marker, bool line) {
  std::string text = " with " + std::string(line ? (marker != NO_MARKER ? "linespoints" : "lines") : "points") +
                     " lc rgb '" + colour + "'";
  if (line) text += " dt " + std::to_string(dash);
  if (marker != NO_MARKER) text += " pt " + std::to_string(marker) + " ps " + number(MARKER_SIZE);
  return text;
}

// Each stretch becomes a rectangle numbered from 1 within the panel. It spans the stretch's
// frequencies in data units ("first") and the shading's bottom to top as fractions of the plot's
// height ("graph"). "behind" keeps it under the curves.
void write_shadings(std::ostream& out, const Panel& panel) {
  int tag = 1;
  for (const Shading& shading : panel.shadings) {
    for (const Shade& shade : shading.stretches) {
      out << "set object " << tag++ << " rect from first " << number(shade.from_hz) << ", graph "
          << number(shading.bottom) << " to first " << number(shade.to_hz) << ", graph " << number(shading.top)
          << " behind fc rgb '" << shading.colour << "' fs transparent solid " << number(SHADE_OPACITY)
          << " noborder\n";
    }
  }
}

// A log y axis, or a linear one (margins in dB).
void write_y_axis(std::ostream& out, const Panel& panel, double scale) {
  // Linear tics run from low to high in steps of step, with one minor tic between each pair: low
  // -10, step 5 and high 10 put tics at -10, -5, 0, 5 and 10.
  if (panel.y_linear) {
    const LinearRange& y = *panel.y_linear;
    out << "unset logscale y\n"
        << "set yrange [" << number(y.low) << ":" << number(y.high) << "]\n"
        << "set ytics " << number(y.low) << ", " << number(y.step) << ", " << number(y.high) << " "
        << font(PageLayout::FONT_SIZE, scale) << "\n"
        << "set mytics 2\n";
    return;
  }
  // The log axis takes its labels from log_tics through tic_list, at most panel.max_y_labels of
  // them.
  out << "set logscale y\n"
      << "set yrange " << range(panel.y) << "\n"
      << "set ytics " << tic_list(panel.y, panel.max_y_labels) << " " << font(PageLayout::FONT_SIZE, scale)
      << "\n";
}

// Converts layout pixels, counted from the top left with y growing downwards, to gnuplot screen
// fractions counted from the bottom left: on a 1000 by 800 page, pixel (250, 200) becomes x 0.25,
// y 0.75.
struct Screen {
  double width;
  double height;
  double x(double px) const { return px / width; }
  double y(double px) const { return 1.0 - px / height; }
};

// Pinning all four margins at screen positions fixes the plot area to its box whatever the width
// of the tic labels, so the panels of a row line up.
void write_margins(std::ostream& out, const Box& box, const Screen& screen) {
  out << "set lmargin at screen " << number(screen.x(box.left)) << "\n"
      << "set rmargin at screen " << number(screen.x(box.right)) << "\n"
      << "set tmargin at screen " << number(screen.y(box.top)) << "\n"
      << "set bmargin at screen " << number(screen.y(box.bottom)) << "\n";
}

// A legend line drawn by keyentry, which plots no data. A shading entry becomes a translucent box
// at the shades' opacity; any other entry becomes a line sample with its marker.
std::string key_entry(const KeyEntry& entry) {
  if (entry.box) {
    return "keyentry with boxes fc rgb '" + entry.colour + "' fs transparent solid " + number(SHADE_OPACITY) +
           " title " + gnuplot_quote(entry.title);
  }
  return "keyentry" + style(entry.colour, entry.dash, entry.marker, true) + " title " + gnuplot_quote(entry.title);
}

// A legend whose top left corner is at (left, top), in rows of `columns`.
void write_key(std::ostream& out, const std::vector<KeyEntry>& entries, double left, double top, int columns,
               const Screen& screen) {
  if (entries.empty()) {
    out << "unset key\n";
    return;
  }
  // "vertical" with "maxrows" fills columns from top to bottom: 5 entries in 2 columns give
  // maxrows 3, so one column of 3 and one of 2, which is the row count layout() reserved.
  out << "set key at screen " << number(screen.x(left)) << ", " << number(screen.y(top))
      << " left top vertical maxrows " << (entries.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns)
      << "\n";
}

// A log x axis of natural frequencies, or a linear one (time, amplitude).
void write_x_axis(std::ostream& out, const Panel& panel) {
  if (panel.x_linear) {
    const LinearRange& x = *panel.x_linear;
    out << "unset logscale x\n"
        << "set xrange [" << number(x.low) << ":" << number(x.high) << "]\n"
        << "set xtics " << number(x.low) << ", " << number(x.step) << ", " << number(x.high) << "\n"
        << "set mxtics 2\n";
    return;
  }
  // Wide panels may show 4 more labels than MAX_AXIS_LABELS.
  out << "set logscale x\n"
      << "set xrange " << range(panel.x) << "\n"
      << "set xtics " << tic_list(panel.x, MAX_AXIS_LABELS + (panel.wide ? 4 : 0)) << "\n";
}

void write_panel_contents(std::ostream& out, const Panel& panel, std::size_t index, const PanelPlace& place,
                          const Screen& screen, double scale) {
  write_margins(out, place.plot, screen);
  out << "set border\n"
      << "set title " << gnuplot_quote(panel.title) << " noenhanced\n"
      << "set xlabel " << gnuplot_quote(panel.x_title) << " noenhanced\n"
      << "set ylabel " << gnuplot_quote(panel.y_title) << " noenhanced\n";
  write_x_axis(out, panel);
  write_y_axis(out, panel, scale);
  // A panel with no curve still draws its frame, axes and titles, because plotting NaN draws no
  // data. The centred label names the sources instead, and it is unset afterwards so later plots
  // do not carry it.
  if (panel.curves.empty()) {
    out << "unset key\n"
        << "set label 1 " << gnuplot_quote("nothing to draw from " + panel.sources)
        << " at graph 0.5, graph 0.5 center noenhanced\n"
        << "plot NaN notitle\n"
        << "unset label 1\n";
    return;
  }
  // Curves and their markers are plotted untitled. The legend comes only from the keyentry items
  // appended after them, so it shows key_entries() rather than one entry per data block.
  const std::vector<KeyEntry> entries = key_entries(panel);
  write_key(out, entries, place.plot.left, place.key_top, place.key_columns, screen);
  write_shadings(out, panel);
  out << "plot ";
  const char* separator = "";
  for (std::size_t c = 0; c < panel.curves.size(); ++c) {
    const Curve& curve = panel.curves[c];
    out << separator << block_name(index, c, "") << style(curve.colour, curve.dash, NO_MARKER, true) << " notitle";
    // Every item after the first starts with a comma and a backslash continuation, so the whole
    // plot stays one gnuplot command.
    separator = ", \\\n     ";
    // The markers are a second, points-only series drawn from the mark block in the curve's
    // colour.
    if (!curve.marks.empty()) {
      out << separator << block_name(index, c, "m") << style(curve.colour, curve.dash, curve.marker, false)
          << " notitle";
    }
  }
  for (const KeyEntry& entry : entries) out << separator << key_entry(entry);
  out << "\n";
  // Removes this panel's rectangles so the next panel starts without them.
  if (!panel.shadings.empty()) out << "unset object\n";
}

void write_panel(std::ostream& out, const Panel& panel, std::size_t index, const PanelPlace& place,
                 const Screen& screen, double scale) {
  write_panel_contents(out, panel, index, place, screen, scale);
  // The next panel's log axis takes its minor tics from its own list.
  if (panel.x_linear) out << "set mxtics default\n";
}

// The table under the panels: a legend without a plot.
void write_table(std::ostream& out, const Figure& figure, const Layout& layout, const Screen& screen) {
  // No table entries means no table plot at all.
  if (figure.table.empty()) return;
  std::vector<KeyEntry> entries;
  for (const TableEntry& e : figure.table) entries.push_back({e.text, e.colour, e.dash, e.marker, false});
  const Box area{PageLayout::LEFT_PX, layout.width - PageLayout::RIGHT_PX, layout.table_top,
                 layout.height - PageLayout::BOTTOM_PX / 2};
  // Border, tics, grid and log scales are unset and both ranges fixed, so plotting NaN leaves only
  // the legend. The area ends half a bottom margin above the page's foot.
  write_margins(out, area, screen);
  out << "unset border\nunset title\nunset xlabel\nunset ylabel\nunset xtics\nunset ytics\nunset grid\n"
      << "unset logscale\nset xrange [0:1]\nset yrange [0:1]\n";
  write_key(out, entries, PageLayout::LEFT_PX, layout.table_top, layout.table_columns, screen);
  out << "plot NaN notitle";
  for (const KeyEntry& entry : entries) out << ", \\\n     " << key_entry(entry);
  out << "\n";
}

void write_page(std::ostream& out, const Figure& figure, const Layout& layout, double scale) {
  const Screen screen{layout.width, layout.height};
  // The first "set title" only fixes the font of the panel titles, which each panel's own "set
  // title" keeps. The multiplot title holds the figure's lines.
  out << "set title " << font(PageLayout::TITLE_FONT_SIZE, scale) << "\n"
      << "set multiplot title " << gnuplot_lines(figure.title) << " "
      << font(PageLayout::PAGE_TITLE_FONT_SIZE, scale) << " noenhanced\n";
  for (std::size_t p = 0; p < figure.panels.size(); ++p) {
    // The grid is set again before every panel because write_table unsets it, and a PNG page can
    // follow an SVG page in the same session.
    out << "set grid xtics ytics mxtics mytics " << GRID_MAJOR << ", " << GRID_MINOR << "\n";
    write_panel(out, figure.panels[p], p, layout.panels[p], screen, scale);
  }
  write_table(out, figure, layout, screen);
  out << "unset multiplot\n";
}

void write_settings(std::ostream& out) {
  // "noenhanced" prints legend titles literally, and "reverse Left" puts each sample to the left
  // of its title with the text aligned left.
  out << "set encoding utf8\n"
      << "set key noenhanced reverse Left noopaque nobox samplen 3 spacing 1.15\n";
}

std::string size(const Layout& layout) {
  // The width is cut to whole pixels and the height is rounded up.
  return "size " + std::to_string(static_cast<int>(layout.width)) + "," + std::to_string(static_cast<int>(std::ceil(layout.height)));
}

}  // namespace

std::string gnuplot_quote(const std::string& text) {
  // In single quotes gnuplot takes everything literally, backquotes, '@'
  // and backslashes included, but the quote itself, which is doubled. A
  // control character would end the command (or reach the picture raw), so
  // it is shown as an escape, as on the terminal.
  std::string quoted = "'";
  // The apostrophe in it's is doubled, so the text becomes 'it''s'.
  for (char c : cli::printable(text)) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string gnuplot_lines(const std::vector<std::string>& lines) {
  // Single-quoted lines joined by a line break of our own: the only double
  // quotes gnuplot sees (where it would run backquoted text) hold "\n".
  if (lines.empty()) return "''";
  // Two lines A and B become 'A'."\n".'B', which is gnuplot's string concatenation. No lines give
  // ''.
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += ".\"\\n\".";
    joined += gnuplot_quote(lines[i]);
  }
  return joined;
}

std::string gnuplot_script(const Figure& figure, const std::string& svg_file, const std::string& png_file) {
  // One layout serves both pages, so the SVG and the PNG share their geometry.
  const Layout page = layout(figure);
  std::ostringstream out;
  // A reset first, so that settings from the user's ~/.gnuplot do not leak
  // into the page.
  out << "reset session\n";
  write_data_blocks(out, figure);
  write_settings(out);
  // The SVG page is drawn at scale 1, in layout pixels. The PNG page multiplies its font sizes by
  // PNG_POINTS_PER_PIXEL.
  if (!svg_file.empty()) {
    out << "set terminal svg " << size(page) << " fixed enhanced " << font(PageLayout::FONT_SIZE, 1.0)
        << " linewidth " << LINE_WIDTH << " background rgb 'white'\n"
        << "set output " << gnuplot_quote(svg_file) << "\n";
    write_page(out, figure, page, 1.0);
  }
  if (!png_file.empty()) {
    const double png = PageLayout::PNG_POINTS_PER_PIXEL;
    out << "set terminal pngcairo " << size(page) << " enhanced " << font(PageLayout::FONT_SIZE, png)
        << " linewidth " << LINE_WIDTH << " pointscale " << PageLayout::PNG_POINT_SCALE << "\n"
        << "set output " << gnuplot_quote(png_file) << "\n";
    write_page(out, figure, page, png);
  }
  // Each new "set output" closes the previous file, and this closes the last one.
  out << "unset output\n";
  return out.str();
}

}  // namespace kolmaren::page
