// The gnuplot commands that draw a Figure into an SVG file, a PNG file or
// both. The points travel inside the script as data blocks, so gnuplot
// reads no file of the run and draws exactly what was checked.
#pragma once

#include <string>
#include <vector>

#include "page/page.h"

namespace kolmaren::page {

// A gnuplot string literal holding `text`, which gnuplot takes as it is:
// nothing in it is run or expanded. Single-quoted, control characters and
// bytes that are not UTF-8 shown as cli::printable() shows them.
std::string gnuplot_quote(const std::string& text);

// A gnuplot string expression of several lines, as a title of several
// lines: each line quoted by gnuplot_quote.
std::string gnuplot_lines(const std::vector<std::string>& lines);

// An empty file name leaves that format out. The names are written into the
// script as gnuplot_quote gives them, so they must hold no control
// character: draw_picture() gives gnuplot "/dev/fd/N" names.
std::string gnuplot_script(const Figure& figure, const std::string& svg_file, const std::string& png_file);

}  // namespace kolmaren::page
