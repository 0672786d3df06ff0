// One self-contained HTML file that a user can mail or attach: the question
// and the verdict, the inputs, the summary, the pictures inline as SVG, and
// the program and command line that made it. No reference leaves the file
// (no script, no style sheet, no image, no font fetched), and it prints on
// A4 and Letter with no picture or table cut across pages.
#pragma once

#include <string>
#include <vector>

#include "spectrum/units.h"

namespace kolmaren::page {

struct HtmlTable {
  std::string caption;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

struct HtmlSection {
  std::string heading;
  std::vector<std::string> paragraphs;  // plain text
  std::vector<HtmlTable> tables;
  std::vector<std::string> svgs;  // pictures as gnuplot wrote them, one after the other
  std::string svg_caption;
  std::string preformatted;  // text shown as it is, in a fixed font
};

enum class Verdict { good, bad, none };

struct HtmlReport {
  std::string title;
  std::string question;  // what the report answers
  std::string verdict;   // the answer, in one line
  Verdict verdict_kind = Verdict::none;
  std::vector<HtmlSection> sections;
  std::string program;       // "kolmaren-compare 1.1"
  std::string command_line;  // as the user typed it
};

std::string html_report(const HtmlReport& report);

// Text as HTML text: <, >, &, quotes escaped, line breaks kept, other
// control characters and bytes that are not UTF-8 as cli::printable_lines()
// shows them.
std::string html_escaped(const std::string& text);

// The width in pixels of a report's pictures: one panel each, drawn at this
// width so that its text prints at about 8 points in the page's column.
inline constexpr int REPORT_PICTURE_WIDTH = 1000;

// A gnuplot SVG made fit for inline use as the n-th picture of a page: the
// XML prologue dropped, its ids given a prefix of their own so that two
// pictures do not share one, and its size left to the page.
std::string inline_svg(const std::string& svg, int n);

// A PSD as a table for a report: its breakpoints, one row each; or, for a
// record's Welch PSD (`measured`, a level every few hertz, thousands of
// them), what it spans in place of every level.
// Levels given in `units` (G²/Hz unless said), and labelled so.
HtmlTable psd_table(const std::string& caption, const std::vector<std::pair<double, double>>& levels, bool measured,
                    spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

// The command line, each argument quoted for a POSIX shell where it needs it.
std::string command_line_text(int argc, const char* const* argv);

}  // namespace kolmaren::page
