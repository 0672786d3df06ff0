// kolmaren-tailor's report as one self-contained HTML file: the question
// (what test covers these fields for T s), the verdict with the smallest
// margins as the summary prints them, the fields' and the test's inputs,
// the pictures inline as SVG, and the program and command line.
#pragma once

#include <string>
#include <vector>

#include "page/page.h"
#include "tailor/options.h"

namespace kolmaren::tailor {

// The page of pictures: the PSDs of the fields and the test on one panel,
// the fields' response against the test's, and for each exponent the
// requirement (the fields' largest damage raised by margin and life factor)
// against the test's damage. `error` says why not when there is none.
struct TailorPage {
  page::Figure figure;
  std::vector<std::string> notes;  // what the page could not use
  std::string error;               // why there is no page
};

TailorPage tailor_page(const Options& options);

// `svgs` are the page's panels, or none with `no_picture` saying why.
std::string tailor_html(const Options& options, int status, const std::string& summary, const TailorPage& page,
                        const std::vector<std::string>& svgs, const std::string& no_picture,
                        const std::string& program, const std::string& command_line);

// Each panel of the page as SVG text (where this build draws); empty with
// `error` set when they cannot be drawn.
std::vector<std::string> tailor_svgs(const page::Figure& figure, std::string& error);

}  // namespace kolmaren::tailor
