// kolmaren-tailor's report as one self-contained HTML file: the question
// (what test covers these fields, or this mission, for T s), the verdict
// with the smallest margins as the summary prints them, the inputs, the
// test's breakpoints, the summary as printed, the pictures inline as SVG,
// and the program and command line.
#pragma once

#include <string>
#include <vector>

#include "page/html_report.h"
#include "page/page.h"
#include "tailor/options.h"

namespace kolmaren::tailor {

// The report's page and tables, from the fields (or the mission's phases)
// and the test as their files hold them, read back through the loaders
// every companion uses, with their spectra computed exactly: the PSDs on
// one panel, the response of each against the test's, and for each
// exponent each one's damage, the requirement (the fields' largest, or the
// mission's sum, raised by the life factor and the margin) and the test's.
struct TailorPage {
  page::Figure figure;
  std::vector<page::HtmlTable> inputs;  // each field or phase: what it is and its breakpoints
  std::vector<page::HtmlTable> test;    // the test's run and its breakpoints
  std::vector<std::string> notes;       // what the page could not use
  std::string error;                    // why there is no page
};

TailorPage tailor_page(const Options& options);

// `svgs` are the page's panels, or none with `no_picture` saying why.
std::string tailor_html(const Options& options, int status, const std::string& partly,
                        const std::string& summary, const TailorPage& page,
                        const std::vector<std::string>& svgs, const std::string& no_picture,
                        const std::string& program, const std::string& command_line);

// Each panel of the page as SVG text (where this build draws); empty with
// `error` set when they cannot be drawn.
std::vector<std::string> tailor_svgs(const page::Figure& figure, std::string& error);

}  // namespace kolmaren::tailor
