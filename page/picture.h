// A page drawn into picture files the way every drawing program writes
// them: `-o NAME` gives NAME.svg and NAME.png, NAME.svg or NAME.png only
// that one; the destination is checked before any work; gnuplot draws into
// names of its own beside the destination, which take the final names only
// once every file is there and not empty, so a failure never leaves a
// half-written picture nor an old one looking new.
#pragma once

#include <string>
#include <vector>

#include "page/page.h"

namespace kolmaren::page {

struct PictureFiles {
  std::string svg;  // empty: not wanted
  std::string png;
};

PictureFiles picture_files(const std::string& name);

// "NAME.svg and NAME.png", or the one file.
std::string picture_names(const PictureFiles& files);

// Why the files cannot be written where asked, in one line; empty when
// they can.
std::string picture_problem(const PictureFiles& files);

// Draws the figure. Returns an empty string when every file was written,
// else what went wrong; the files are then as they were.
std::string draw_picture(const Figure& figure, const PictureFiles& files);

// The page as SVG text, for a report that holds it inline; `error` says
// why not when the result is empty.
std::string figure_svg(const Figure& figure, std::string& error);

// Each panel as SVG text of its own, `width` pixels wide (panel_figures);
// empty with `error` set when any cannot be drawn.
std::vector<std::string> panel_svgs(const Figure& figure, int width, std::string& error);

}  // namespace kolmaren::page
