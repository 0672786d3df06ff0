// kolmaren-compare's picture of a mission of one to eight phases, read back
// from the SVG gnuplot writes: within each panel, no two legend entries of
// different meaning share a colour and a dash, so that every phase, the
// field, the test and the kinds of line (an exponent's dash, a required
// level) can be told apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::compare {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

struct Entry {
  std::string panel;  // gnuplot's letter of the plot in the page
  std::string title;
  std::string style;  // stroke colour and dashes
};

// Every titled legend entry: gnuplot gives each plot a group with an id
// ending in its panel's letter, a <title> (its own id when untitled) and
// the key's sample line as the first path.
std::vector<Entry> legend_entries(const std::string& svg) {
  const std::regex group(R"re(<g id="gnuplot_plot_[0-9]+([a-z]+)" ><title>([^<]*)</title>)re");
  const std::regex path(R"re(<path stroke='([^']*)'( stroke-dasharray='([^']*)')?)re");
  std::vector<Entry> entries;
  for (auto m = std::sregex_iterator(svg.begin(), svg.end(), group); m != std::sregex_iterator(); ++m) {
    const std::string title = (*m)[2];
    if (title.rfind("gnuplot_plot_", 0) == 0) continue;
    const std::size_t from = static_cast<std::size_t>(m->position(0) + m->length(0));
    const std::size_t to = svg.find("<g id=\"gnuplot_plot_", from);
    const std::string body = svg.substr(from, to == std::string::npos ? std::string::npos : to - from);
    std::smatch sample;
    if (!std::regex_search(body, sample, path)) continue;
    entries.push_back({(*m)[1], title, std::string(sample[1]) + " dashes " + std::string(sample[3])});
  }
  return entries;
}

TEST(CompareLegendStyles, NoTwoMeaningsShareAStyleInAPanel) {
  if (!KOLMAREN_COMPARE_DRAWS) GTEST_SKIP() << "built without gnuplot";
  test_support::TempDir dir;
  test_support::KolmarenRun test;
  test.breakpoints = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
  test.exponents = {4.0, 6.4};
  ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, dir.path() / "test", test), "");
  for (const std::size_t phases : {1u, 5u, 8u}) {
    SCOPED_TRACE(std::to_string(phases) + " phases");
    std::string mission = "q = 10\nexponents = [4, 6.4, 8]\n";
    for (std::size_t p = 0; p < phases; ++p) {
      const double scale = 0.2 + 0.3 * static_cast<double>(p);
      write_file(dir.path() / ("p" + std::to_string(p) + ".psd"),
                 "20 " + std::to_string(0.01 * scale) + "\n350 " + std::to_string(0.04 * scale) + "\n2000 " +
                     std::to_string(0.007 * scale) + "\n");
      mission += "[[phase]]\nname = \"phase " + std::to_string(p) + "\"\npsd = \"p" + std::to_string(p) +
                 ".psd\"\nduration = 600\n";
    }
    write_file(dir.path() / "life.toml", mission);
    const test_support::ChildResult run = test_support::run_child(
        {.program = KOLMAREN_COMPARE_EXE, .args = {"--mission", "life.toml", "test", "-o", "life.svg"},
         .directory = dir.path()});
    ASSERT_LE(run.status, 1) << run.err;
    const std::vector<Entry> entries = legend_entries(read_file(dir.path() / "life.svg"));
    std::size_t phase_entries = 0;
    std::map<std::string, std::map<std::string, std::string>> meaning;  // panel -> style -> title
    for (const Entry& e : entries) {
      if (e.title.rfind("phase ", 0) == 0) ++phase_entries;
      const auto [at, added] = meaning[e.panel].emplace(e.style, e.title);
      EXPECT_TRUE(added || at->second == e.title)
          << "panel " << e.panel << ": '" << e.title << "' and '" << at->second << "' both " << e.style;
    }
    // Each phase in the PSD panel and in the panel of the phases' shares.
    EXPECT_EQ(phase_entries, 2 * phases);
  }
}

}  // namespace
}  // namespace kolmaren::compare
