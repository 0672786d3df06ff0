// The gnuplot commands that draw a Figure into an SVG file, a PNG file or
// both. The points travel inside the script as data blocks, so gnuplot
// reads no file of the run and draws exactly what was checked.
#pragma once

#include <string>
#include <vector>

#include "page/page.h"

namespace kolmaren::page {

// A gnuplot string literal holding `text`. Control characters become '?':
// a line break would end the command.
std::string gnuplot_quote(const std::string& text);

// A gnuplot string literal of several lines, as a title of several lines.
std::string gnuplot_lines(const std::vector<std::string>& lines);

// An empty file name leaves that format out.
std::string gnuplot_script(const Figure& figure, const std::string& svg_file, const std::string& png_file);

}  // namespace kolmaren::page
