// kolmaren-plot run as a user runs it, on result files in kolmaren's formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "plot/figure.h"
#include "plot/tests/run_files.h"
#include "plot/tests/svg_probe.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::plot::testing {
namespace {

using namespace kolmaren::page;

namespace fs = std::filesystem;

using test_support::ChildResult;
using test_support::TempDir;

// The program under test, named by the KOLMAREN_PLOT_EXE macro; every run in this file starts it
// as a child process rather than calling its code in-process.
const std::string PROGRAM = KOLMAREN_PLOT_EXE;

// kolmaren-plot as a user runs it from a shell in `directory`.
ChildResult run_plot(const std::vector<std::string>& args, const fs::path& directory,
                     const std::map<std::string, std::string>& environment = {}) {
  // Fields left out of the designated initializer keep their defaults, so the child gets no
  // standard input and the default standard output.
  return test_support::run_child(
      {.program = PROGRAM, .args = args, .directory = directory, .environment = environment});
}

// Listed in panel order: a curve's panel number 0 to 3 is the index into this array, and panel 4
// is the run table under the panels.
const char* const PANEL_TITLES[] = {"Input PSD", "Acceleration response spectrum",
                                    "Relative displacement spectrum", "Fatigue response spectrum"};

// Matches whole text elements only, so a title that merely contains the wanted words does not
// count.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Each test gets a fresh temporary directory, and children run in it, so relative run names and
// the default output names resolve inside it.
class Program : public ::testing::Test {
 protected:
  ChildResult plot(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment = {}) {
    return run_plot(args, dir_.path(), environment);
  }
  fs::path at(const std::string& name) const { return dir_.path() / name; }

  TempDir dir_;
};

// The data lines of the page, in drawing order (markers and legend entries
// are elements of their own).
std::vector<SvgCurve> lines_of(const std::vector<SvgCurve>& curves) {
  std::vector<SvgCurve> lines;
  for (const SvgCurve& curve : curves) {
    // Legend entries are dropped, and so are curves with no vertices, such as an element that only
    // carries markers; what is left are the drawn data lines.
    if (!curve.legend && curve.vertices > 0) lines.push_back(curve);
  }
  return lines;
}

// Panel 4 holds one entry per run, the table line giving name, overall level, Q, exponents and
// duration.
std::vector<std::string> legend_of(const std::vector<SvgCurve>& curves, int panel) {
  std::vector<std::string> titles;
  for (const SvgCurve& curve : curves) {
    if (curve.legend && curve.panel == panel) titles.push_back(curve.title);
  }
  return titles;
}

using Titles = std::vector<std::string>;

// Reads the fourth viewBox number: 13 is the length of `viewBox="0 0 `, so for viewBox="0 0 1200
// 1650" the search starts at 1200, stops at the next space, and std::stoi reads 1650, stopping at
// the closing quote; 0 when there is no viewBox.
int svg_height(const std::string& svg) {
  const std::size_t at = svg.find("viewBox=\"0 0 ");
  if (at == std::string::npos) return 0;
  const std::size_t space = svg.find(' ', at + 13);
  return std::stoi(svg.substr(space + 1));
}

TEST_F(Program, DrawsFourPanelsOfOneRun) {
  RunProfile profile;
  // Two exponents give two fatigue lines in panel 3 and two "b =" legend entries.
  profile.exponents = {4.0, 6.4};
  write_run(at("field"), profile);

  const ChildResult result = plot({"field"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // With no -o both pictures take the default name kolmaren.
  EXPECT_EQ(result.out, "kolmaren-plot: wrote kolmaren.svg and kolmaren.png\n");

  const std::string svg = read_file(at("kolmaren.svg"));
  const std::vector<std::string> texts = svg_texts(svg);
  EXPECT_TRUE(contains(texts, "kolmaren run field"));
  for (const char* title : PANEL_TITLES) EXPECT_TRUE(contains(texts, title)) << title;
  for (const char* axis : {"Frequency (Hz)", "Natural frequency (Hz)", "Acceleration PSD (G²/Hz)",
                           "Response acceleration (GRMS and 3σ G)", "Relative displacement (inch RMS)",
                           "Fatigue damage index"}) {
    EXPECT_TRUE(contains(texts, axis)) << axis;
  }

  const std::vector<SvgCurve> curves = svg_curves(svg);
  const std::vector<SvgCurve> lines = lines_of(curves);
  const int breakpoints = static_cast<int>(profile.breakpoints.size());
  // Panel 0 has one PSD line through the breakpoints, panel 1 the RMS and 3σ lines, panel 2 one
  // displacement line, and panel 3 one line per exponent, all spectra with SPECTRUM_ROWS points.
  const std::vector<std::pair<int, int>> expected = {{0, breakpoints},   {1, SPECTRUM_ROWS}, {1, SPECTRUM_ROWS},
                                                     {2, SPECTRUM_ROWS}, {3, SPECTRUM_ROWS}, {3, SPECTRUM_ROWS}};
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].panel, expected[i].first) << i;
    EXPECT_EQ(lines[i].vertices, expected[i].second) << i;
  }
  // Every breakpoint of the PSD carries a marker.
  const auto psd_marks = std::find_if(curves.begin(), curves.end(),
                                      [](const SvgCurve& c) { return c.panel == 0 && c.markers > 0; });
  // find_if takes the first panel-0 curve that has markers, which is expected to carry one marker
  // per breakpoint.
  ASSERT_NE(psd_marks, curves.end());
  EXPECT_EQ(psd_marks->markers, breakpoints);
  // Legends under the panels say what the kinds of line are; the shading,
  // where the 1 Hz grid sum may be off, is on the three spectrum panels.
  const std::string shade = "response may be off by over 2 %";
  // The PSD panel has no legend, since it holds a single kind of line.
  EXPECT_EQ(legend_of(curves, 0), Titles{});
  EXPECT_EQ(legend_of(curves, 1), (Titles{"RMS", "3σ", shade}));
  EXPECT_EQ(legend_of(curves, 2), Titles{shade});
  EXPECT_EQ(legend_of(curves, 3), (Titles{"b = 4", "b = 6.4", shade}));
  // The table under the panels gives the run.
  EXPECT_EQ(legend_of(curves, 4),
            Titles{"field: overall " + overall_text(profile) + " GRMS, Q = 10, fatigue b = 4 and 6.4, duration 60 s"});

  // The PNG has the page width and the SVG's height, which checks that both pictures are the same
  // page.
  const PngSize png = png_size(at("kolmaren.png"));
  EXPECT_EQ(png.width, PageLayout::WIDTH);
  EXPECT_EQ(png.height, svg_height(svg));
  EXPECT_GT(png.height, 1000);
}

TEST_F(Program, OverlaysSeveralRunsOneColourEach) {
  RunProfile field;
  RunProfile test;
  // Doubling every PSD level changes the test run's overall GRMS, so the two table lines differ.
  for (auto& [f, level] : test.breakpoints) level *= 2.0;
  write_run(at("field"), field);
  write_run(at("test"), test);

  // "test/" with a trailing slash is still named "test" in the title and the table.
  const ChildResult result = plot({"field", "test/", "-o", "compare"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::exists(at("compare.png")));
  const std::string svg = read_file(at("compare.svg"));
  EXPECT_TRUE(contains(svg_texts(svg), "kolmaren runs field, test"));
  const std::vector<SvgCurve> curves = svg_curves(svg);
  EXPECT_EQ(legend_of(curves, 4),
            (Titles{"field: overall " + overall_text(field) + " GRMS, Q = 10, fatigue b = 4, duration 60 s",
                    "test: overall " + overall_text(test) + " GRMS, Q = 10, fatigue b = 4, duration 60 s"}));

  // Per panel the field's lines come first, then the test's, each run in
  // one colour of its own.
  const std::vector<SvgCurve> lines = lines_of(curves);
  // Ten lines are two runs times one PSD, two acceleration, one displacement and one fatigue line,
  // as per_panel sums below.
  ASSERT_EQ(lines.size(), 10u);
  const std::vector<int> per_panel = {2, 4, 2, 2};
  std::size_t i = 0;
  std::set<std::string> field_colours;
  std::set<std::string> test_colours;
  for (int panel = 0; panel < 4; ++panel) {
    for (int k = 0; k < per_panel[static_cast<std::size_t>(panel)]; ++k, ++i) {
      EXPECT_EQ(lines[i].panel, panel);
      (k < per_panel[static_cast<std::size_t>(panel)] / 2 ? field_colours : test_colours).insert(lines[i].colour);
      // PSD lines have as many vertices as the run has breakpoints, so only the spectrum panels
      // are checked against SPECTRUM_ROWS.
      if (panel > 0) {
        EXPECT_EQ(lines[i].vertices, SPECTRUM_ROWS);
      }
    }
  }
  EXPECT_EQ(field_colours.size(), 1u);
  EXPECT_EQ(test_colours.size(), 1u);
  // Each set holds exactly one colour, so unequal sets mean the two runs were drawn in different
  // colours.
  EXPECT_NE(field_colours, test_colours);
}

// -o NAME writes both pictures, NAME.svg or NAME.png only that one.
TEST_F(Program, DrawsTheCurrentDirectoryByDefaultIntoTheFilesNamed) {
  // The run's files lie in the working directory itself, which is drawn when no DIR is given.
  write_run(dir_.path(), RunProfile{});
  const struct {
    const char* output;
    std::vector<std::string> files;
  } cases[] = {{"page", {"page.png", "page.svg"}}, {"x.svg", {"x.svg"}}, {"y.png", {"y.png"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // A fresh output directory per case makes the listing show only that case's files.
    const TempDir out;
    const ChildResult result = plot({"-o", (out.path() / c.output).string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test_support::listing(out.path()), c.files);
  }
  const ChildResult result = plot({"-o", "page.svg"});
  const std::string name = dir_.path().filename().string();
  // With no DIR the run is named after the working directory's own name.
  EXPECT_EQ(legend_of(svg_curves(read_file(at("page.svg"))), 4),
            Titles{name + ": overall " + overall_text(RunProfile{}) + " GRMS, Q = 10, fatigue b = 4, duration 60 s"});
}

TEST_F(Program, AMessageThatCannotBeWrittenIsAFailure) {
  write_run(dir_.path(), RunProfile{});
  // Standard output goes to /dev/full, where every write fails with ENOSPC; the program must
  // notice that its success line was lost and exit with status 2.
  const ChildResult result =
      test_support::run_child({.program = PROGRAM, .directory = dir_.path(), .output_path = "/dev/full"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kolmaren-plot: cannot write to standard output: No space left on device\n");
}

// --report alone: one HTML file with each run's summary and the panels,
// and no picture files beside it.
TEST_F(Program, WritesAReportOfTheRuns) {
  write_run(at("field"), RunProfile{});
  const ChildResult result = plot({"field", "--report", "runs.html"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "kolmaren-plot: wrote runs.html\n");
  // The run directory and the report are the only entries, so no SVG or PNG was left beside it.
  EXPECT_EQ(test_support::listing(dir_.path()), (std::vector<std::string>{"field", "runs.html"}));
  const std::string html = read_file(at("runs.html"));
  for (const std::string& text : std::vector<std::string>{"<td>field</td>", "<td>" + overall_text(RunProfile{}) + " GRMS</td>",
                                 std::string("field: PSD breakpoints (a.psd)"), std::string("--report runs.html</code>")}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
  std::size_t pictures = 0;
  // Each search starts one past the last match, so each "<svg" is counted once; four embedded
  // pictures are the four panels.
  for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) ++pictures;
  EXPECT_EQ(pictures, 4u);
}

// One way to damage a run and what must follow: status 2 with no picture when the run is refused,
// and status 1 with `curves` lines drawn when only points are left out.
struct BadInput {
  const char* what;
  std::function<void(const fs::path&)> spoil;  // applied to the run directory "run"
  std::vector<std::string> messages;           // each must be on stderr
  int exit_status;
  int curves;  // drawn, when something is
};

// Line numbers count from 1: the loop steps past line-1 newlines to the line's start, and the
// replacement stops before the next newline, which is kept; on a last line with no newline, npos
// minus start clamps to the end of the string.
void replace_line(const fs::path& file, int line, const std::string& text) {
  std::string content = read_file(file);
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = content.find('\n', start) + 1;
  content.replace(start, content.find('\n', start) - start, text);
  write_file(file, content);
}

// A run whose files are not whole or not of one run is refused by the one
// loader, with the file and line named, and nothing of it is drawn; points
// a log axis cannot show are left out of a run that is drawn.
TEST_F(Program, RefusesADamagedRunAndDrawsWhatItCan) {
  // The b = 4 fatigue file of a run with damping 0.05, that is Q 10, which is the only exponent a
  // default profile writes here.
  const std::string fatigue = fatigue_file_name(0.05, 4.0);
  const std::string left_out = "; the run is left out";
  // Every refused run is reported with its file and, where there is one, its line, and ends with
  // left_out; only the missing directory also leaves nothing to draw at all.
  const BadInput cases[] = {
      {"missing file", [](const fs::path& d) { fs::remove(d / "tsvrs.txt"); },
       {"kolmaren-plot: run/tsvrs.txt: cannot open: No such file or directory" + left_out}, 2, 0},
      {"empty file", [](const fs::path& d) { write_file(d / "vrs.txt", ""); },
       {"kolmaren-plot: run/vrs.txt: empty file" + left_out}, 2, 0},
      {"not two numbers", [](const fs::path& d) { replace_line(d / "a.psd", 2, "80.000000"); },
       {"kolmaren-plot: run/a.psd:2: expected two numbers, found 1 field" + left_out}, 2, 0},
      {"not a number", [](const fs::path& d) { replace_line(d / "rd_vrs.txt", 7, "5.946036    1.0O3e-02"); },
       {"kolmaren-plot: run/rd_vrs.txt:7: '1.0O3e-02' is not a number" + left_out}, 2, 0},
      {"nan", [&](const fs::path& d) { replace_line(d / fatigue, 10, "6.484198 \t        nan"); },
       {"kolmaren-plot: run/" + fatigue + ":10: 'nan' is not a finite number" + left_out}, 2, 0},
      {"a negative value", [](const fs::path& d) { replace_line(d / "rd_vrs.txt", 9, "6.299605   -1.000e-02"); },
       {"kolmaren-plot: run/rd_vrs.txt:9: a negative relative displacement (-1.000e-02)" + left_out}, 2, 0},
      {"zero values",
       [](const fs::path& d) {
         // Two zero values are counted together, with the first line named, and the run is still
         // drawn with all five lines, each point left out rather than the curve.
         replace_line(d / "rd_vrs.txt", 5, "5.612310    0.000e+00");
         replace_line(d / "rd_vrs.txt", 9, "6.299605    0.000e+00");
       },
       {"kolmaren-plot: run/rd_vrs.txt: 2 points with a zero or negative value left out of the log axes "
        "(first at line 5)"},
       1, 5},
      {"a value beyond the axes", [](const fs::path& d) { replace_line(d / "rd_vrs.txt", 7, "5.946036   1e308"); },
       {"kolmaren-plot: run/rd_vrs.txt:7: a value beyond what the axes can show (5.946036 1e+308); line left out"},
       1, 5},
      {"missing report", [](const fs::path& d) { fs::remove(d / "vrs.out"); },
       {"kolmaren-plot: run/vrs.out: cannot open: No such file or directory" + left_out}, 2, 0},
      {"missing directory", [](const fs::path& d) { fs::remove_all(d); },
       {"kolmaren-plot: run: not a directory" + left_out, "kolmaren-plot: nothing to draw"}, 2, 0},
  };
  // A fresh directory per case keeps one case's pictures from being seen by the next.
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    write_run(dir.path() / "run", RunProfile{});
    c.spoil(dir.path() / "run");
    const ChildResult result = run_plot({"run"}, dir.path());
    EXPECT_EQ(result.status, c.exit_status);
    for (const std::string& message : c.messages) {
      // Appending a newline requires each message to end a line of stderr, not merely to appear
      // inside a longer one.
      EXPECT_NE(result.err.find(message + "\n"), std::string::npos) << "missing: " << message << "\nstderr:\n"
                                                                    << result.err;
    }
    // Drawn with something left out, or not drawn at all: status 1 either way.
    const bool drawn = c.curves > 0;
    // The SVG and the PNG are written together or not at all.
    EXPECT_EQ(fs::exists(dir.path() / "kolmaren.svg"), drawn);
    EXPECT_EQ(fs::exists(dir.path() / "kolmaren.png"), drawn);
    if (drawn) {
      EXPECT_EQ(static_cast<int>(lines_of(svg_curves(read_file(dir.path() / "kolmaren.svg"))).size()), c.curves);
    }
  }
}

TEST_F(Program, LeavesOutPointsCountedOnStderrFromTheDrawing) {
  write_run(at("run"), RunProfile{});
  replace_line(at("run/rd_vrs.txt"), 5, "5.612310    0.000e+00");
  replace_line(at("run/rd_vrs.txt"), 9, "6.299605    0.000e+00");
  ASSERT_EQ(plot({"run"}).status, 1);
  const std::vector<SvgCurve> curves = svg_curves(read_file(at("kolmaren.svg")));
  const std::vector<SvgCurve> lines = lines_of(curves);
  ASSERT_EQ(lines.size(), 5u);
  // Lines run PSD, RMS, 3σ, displacement and fatigue, so index 3 is the relative displacement
  // curve, short by the two zeroed points.
  EXPECT_EQ(lines[0].vertices, 4);  // the PSD
  EXPECT_EQ(lines[3].panel, 2);     // the relative displacement
  EXPECT_EQ(lines[3].vertices, SPECTRUM_ROWS - 2);
}

TEST_F(Program, DrawsTheRunsThatCanBeDrawnWhenOthersCannot) {
  write_run(at("field"), RunProfile{});
  const ChildResult result = plot({"field", "absent"});
  // One run drawn and one refused gives status 1, not 2.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("kolmaren-plot: absent: not a directory; the run is left out"), std::string::npos);
  // The run that failed is not in the table.
  EXPECT_EQ(legend_of(svg_curves(read_file(at("kolmaren.svg"))), 4).size(), 1u);
}

TEST_F(Program, SaysSoWhenGnuplotCannotBeRun) {
  write_run(at("field"), RunProfile{});
  // KOLMAREN_GNUPLOT names the program used in place of gnuplot; a path that does not exist cannot
  // be started.
  const ChildResult result = plot({"field"}, {{"KOLMAREN_GNUPLOT", "/nonexistent/gnuplot"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kolmaren-plot: cannot run /nonexistent/gnuplot: No such file or directory; nothing drawn\n");
}

TEST_F(Program, SaysSoWhenGnuplotFails) {
  write_run(at("field"), RunProfile{});
  const ChildResult result = plot({"field"}, {{"KOLMAREN_GNUPLOT", "false"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("false failed with exit status 1"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("nothing drawn"), std::string::npos);
  EXPECT_FALSE(fs::exists(at("kolmaren.svg")));
}

// One line naming the folder; nothing on stdout (gnuplot, left to itself,
// writes the image there when it cannot open the file) and no file.
TEST_F(Program, RefusesAnOutputFolderThatDoesNotExist) {
  write_run(at("field"), RunProfile{});
  write_file(at("plain"), "a file, not a folder\n");
  const struct {
    const char* output;
    const char* err;
  } cases[] = {
      {"no/such/dir/out", "kolmaren-plot: cannot write no/such/dir/out.svg: the folder no/such/dir does "
                          "not exist\n"},
      {"plain/out.png", "kolmaren-plot: cannot write plain/out.png: plain is not a folder\n"},
      {"field", "kolmaren-plot: cannot write field.svg: it is a directory\n"},
  };
  // A directory named field.svg makes -o field collide with it.
  fs::create_directory(at("field.svg"));
  for (const auto& c : cases) {
    const ChildResult result = plot({"field", "-o", c.output});
    // Each refusal exits with status 2 before gnuplot runs, so nothing is written to stdout.
    EXPECT_EQ(result.status, 2) << c.output;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "") << c.output;
  }
  // None of the three cases created a file or a folder.
  EXPECT_EQ(test_support::listing(dir_.path()), (std::vector<std::string>{"field", "field.svg", "plain"}));
}

// A folder the user may not write in: one line, not gnuplot's complaints
// about names the user never gave.
TEST_F(Program, RefusesAnOutputFolderItMayNotWriteIn) {
  write_run(at("field"), RunProfile{});
  fs::create_directory(at("locked"));
  // Root writes anywhere: the child runs as a user the permissions apply
  // to, who must be able to read the run.
  fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
  // Taking every write bit off locked makes the folder unwritable for the child.
  fs::permissions(at("locked"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  test_support::Child child{.program = PROGRAM, .args = {"field", "-o", "locked/page"}, .directory = dir_.path()};
  child.permissions_apply = true;
  const ChildResult result = test_support::run_child(child);
  // When the child cannot be started as a user the permissions bind, the test is skipped with the
  // reason given.
  if (!result.not_set_up.empty()) GTEST_SKIP() << result.not_set_up;
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kolmaren-plot: cannot write locked/page.svg: no permission to write in the folder locked\n");
  EXPECT_EQ(result.out, "");
  // The refusal left nothing inside the locked folder.
  EXPECT_TRUE(test_support::listing(at("locked")).empty());
}

// A gnuplot that ends well but leaves no picture: nothing is reported as
// written, and an older page of the same name stays as it was.
TEST_F(Program, ReportsOnlyFilesThatGnuplotWrote) {
  write_run(at("field"), RunProfile{});
  write_file(at("kolmaren.svg"), "an older page\n");
  // cat as gnuplot ends with status 0 and writes no picture, which must still count as a failure.
  const ChildResult result = plot({"field"}, {{"KOLMAREN_GNUPLOT", "cat"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kolmaren-plot: gnuplot wrote no kolmaren.svg; nothing drawn\n");
  EXPECT_EQ(result.out, "");
  // The existing file of the same name was neither replaced nor removed.
  EXPECT_EQ(read_file(at("kolmaren.svg")), "an older page\n");
  EXPECT_EQ(test_support::listing(dir_.path()), (std::vector<std::string>{"field", "kolmaren.svg"}));
}

// A directory where kolmaren ran before with another Q: only the current
// run's fatigue files are drawn. One holding a fatigue file of the same run
// for another duration is refused, whichever file is newer: nothing in the
// files says which duration is the run's.
TEST_F(Program, LeavesOutFatigueFilesOfAnotherQAndRefusesTwoDurations) {
  RunProfile older_q;
  // Damping 0.025 gives Q 20, so this run writes random_Q20_b4.txt.
  older_q.damping = 0.025;
  write_run(at("older_q"), older_q);
  RunProfile longer;
  // A 120 s run with b = 6.4 writes random_Q10_b6p4.txt, same Q as the current run but another
  // duration.
  longer.duration = 120.0;
  longer.exponents = {6.4};
  write_run(at("longer"), longer);
  write_run(at("run"), RunProfile{});
  fs::copy_file(at("older_q/random_Q20_b4.txt"), at("run/random_Q20_b4.txt"));

  const ChildResult result = plot({"run"});
  // The file of another Q is left out with status 1, and the run is still drawn.
  ASSERT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("kolmaren-plot: run/random_Q20_b4.txt: named for Q 20 where run/vrs.out:3: damping 0.050 "
                            "gives Q 10: from another run; left out\n"),
            std::string::npos)
      << result.err;
  const std::vector<SvgCurve> curves = svg_curves(read_file(at("kolmaren.svg")));
  EXPECT_EQ(legend_of(curves, 3), (Titles{"b = 4", "response may be off by over 2 %"}));
  const std::vector<SvgCurve> lines = lines_of(curves);
  // Only the current run's b = 4 fatigue line is in panel 3.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const SvgCurve& c) { return c.panel == 3; }), 1);

  fs::copy_file(at("longer/random_Q10_b6p4.txt"), at("run/random_Q10_b6p4.txt"));
  for (const char* older : {"run/random_Q10_b6p4.txt", "run/random_Q10_b4.txt"}) {
    SCOPED_TRACE(older);
    // Each file in turn is made an hour older, so the refusal is shown not to depend on which one
    // is newer.
    fs::last_write_time(at(older), fs::file_time_type::clock::now() - std::chrono::hours(1));
    const ChildResult refused = plot({"-o", "two", "run"});
    // Two durations in one directory refuse the whole run, status 2.
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("run: random_Q10_b4.txt was written for 60 s and random_Q10_b6p4.txt for 120 s: "
                               "fatigue files of two runs"),
              std::string::npos)
        << refused.err;
  }
}

TEST_F(Program, ExplainsItselfAndRefusesAWrongCommandLine) {
  const ChildResult help = plot({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* part : {"usage: kolmaren-plot [-o NAME] [DIR ...]", "a.psd", "vrs.txt", "tsvrs.txt",
                           "rd_vrs.txt", "random_Q*_b*.txt", "vrs.out", "-o NAME"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const ChildResult version = plot({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  // Only the program name and major version are checked, so the minor version may change freely.
  EXPECT_TRUE(version.out.starts_with("kolmaren-plot 1.")) << version.out;
  EXPECT_FALSE(fs::exists(at("kolmaren.svg"))) << "--version drew";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Wrong command lines differ only in the first line of stderr; each is followed by the usage
  // line and status 2.
  const Case wrong[] = {{{"--bogus"}, "kolmaren-plot: unknown option --bogus\n"},
                        {{"-o"}, "kolmaren-plot: -o needs a file name\n"},
                        {{"-o", ""}, "kolmaren-plot: -o needs a file name\n"},
                        {{"-o", "a", "-o", "b"}, "kolmaren-plot: option -o given twice\n"},
                        {{"--out", "a"}, "kolmaren-plot: unknown option --out\n"}};
  for (const Case& c : wrong) {
    const ChildResult result = plot(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.message + "usage: kolmaren-plot [-o NAME] [DIR ...]\n");
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace kolmaren::plot::testing
