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

const std::string PROGRAM = KOLMAREN_PLOT_EXE;

// kolmaren-plot as a user runs it from a shell in `directory`.
ChildResult run_plot(const std::vector<std::string>& args, const fs::path& directory,
                     const std::map<std::string, std::string>& environment = {}) {
  return test_support::run_child(
      {.program = PROGRAM, .args = args, .directory = directory, .environment = environment});
}

const char* const PANEL_TITLES[] = {"Input PSD", "Acceleration response spectrum",
                                    "Relative displacement spectrum", "Fatigue response spectrum"};

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const SvgCurve* find_curve(const std::vector<SvgCurve>& curves, const std::string& title) {
  for (const SvgCurve& curve : curves) {
    if (curve.title == title) return &curve;
  }
  return nullptr;
}

class Program : public ::testing::Test {
 protected:
  ChildResult plot(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment = {}) {
    return run_plot(args, dir_.path(), environment);
  }
  fs::path at(const std::string& name) const { return dir_.path() / name; }

  TempDir dir_;
};

TEST_F(Program, DrawsFourPanelsOfOneRun) {
  RunProfile profile;
  profile.exponents = {4.0, 6.4};
  write_run(at("field"), profile);

  const ChildResult result = plot({"field"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "kolmaren-plot: wrote kolmaren.svg and kolmaren.png\n");

  const std::string svg = read_file(at("kolmaren.svg"));
  const std::vector<std::string> texts = svg_texts(svg);
  EXPECT_TRUE(contains(texts, "field: overall " + overall_text(profile) +
                                  " GRMS, Q = 10, fatigue b = 4 and 6.4, duration 60 s"));
  for (const char* title : PANEL_TITLES) EXPECT_TRUE(contains(texts, title)) << title;
  for (const char* axis : {"Frequency (Hz)", "Natural frequency (Hz)", "Acceleration PSD (G²/Hz)",
                           "Response acceleration (GRMS and 3σ G)", "Relative displacement (inch RMS)",
                           "Fatigue damage index"}) {
    EXPECT_TRUE(contains(texts, axis)) << axis;
  }

  const std::vector<SvgCurve> curves = svg_curves(svg);
  ASSERT_EQ(curves.size(), 9u);
  struct Expected {
    const char* title;
    int panel;
    int vertices;
    int markers;
  };
  const int breakpoints = static_cast<int>(profile.breakpoints.size());
  const Expected expected[] = {
      {"field, 6.058 GRMS", 0, breakpoints, breakpoints},
      {"RMS, Q = 10", 1, SPECTRUM_ROWS, 0},
      {"3σ, Q = 10", 1, SPECTRUM_ROWS, 0},
      {"RMS, Q = 10", 2, SPECTRUM_ROWS, 0},
      {"Q = 10, b = 4", 3, SPECTRUM_ROWS, 0},
      {"Q = 10, b = 6.4", 3, SPECTRUM_ROWS, 0},
  };
  ASSERT_EQ(overall_text(profile), "6.058");
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.title);
    const auto match = std::find_if(curves.begin(), curves.end(), [&](const SvgCurve& c) {
      return c.title == e.title && c.panel == e.panel;
    });
    ASSERT_NE(match, curves.end());
    EXPECT_EQ(match->vertices, e.vertices);
    EXPECT_EQ(match->markers, e.markers);
  }
  // The shading's legend entry, where the 1 Hz grid sum may be off, on the
  // three spectrum panels and not on the PSD.
  std::vector<int> shaded_panels;
  for (const SvgCurve& curve : curves) {
    if (curve.title == "response may be off by over 2 %") shaded_panels.push_back(curve.panel);
  }
  EXPECT_EQ(shaded_panels, (std::vector<int>{1, 2, 3}));

  const PngSize png = png_size(at("kolmaren.png"));
  EXPECT_EQ(png.width, PageLayout::WIDTH);
  EXPECT_EQ(png.height, PageLayout::HEIGHT);
}

TEST_F(Program, OverlaysSeveralRunsOneColourEach) {
  RunProfile field;
  RunProfile test;
  for (auto& [f, level] : test.breakpoints) level *= 2.0;
  write_run(at("field"), field);
  write_run(at("test"), test);

  const ChildResult result = plot({"field", "test/", "-o", "compare"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::exists(at("compare.png")));
  const std::string svg = read_file(at("compare.svg"));
  const std::string field_tag = "field, " + overall_text(field) + " GRMS";
  const std::string test_tag = "test, " + overall_text(test) + " GRMS";
  // One title line per run.
  const std::vector<std::string> texts = svg_texts(svg);
  EXPECT_TRUE(contains(texts, "field: overall " + overall_text(field) + " GRMS, Q = 10, fatigue b = 4, duration 60 s"));
  EXPECT_TRUE(contains(texts, "test: overall " + overall_text(test) + " GRMS, Q = 10, fatigue b = 4, duration 60 s"));

  std::vector<SvgCurve> curves = svg_curves(svg);
  std::erase_if(curves, [](const SvgCurve& c) { return c.title == "response may be off by over 2 %"; });
  ASSERT_EQ(curves.size(), 10u);
  std::set<std::string> field_colours;
  std::set<std::string> test_colours;
  for (const SvgCurve& curve : curves) {
    SCOPED_TRACE(curve.title);
    const bool is_field = curve.title.starts_with(field_tag);
    EXPECT_TRUE(is_field || curve.title.starts_with(test_tag));
    (is_field ? field_colours : test_colours).insert(curve.colour);
    if (curve.panel > 0) {
      EXPECT_EQ(curve.vertices, SPECTRUM_ROWS);
    }
  }
  EXPECT_EQ(field_colours.size(), 1u);
  EXPECT_EQ(test_colours.size(), 1u);
  EXPECT_NE(field_colours, test_colours);
  EXPECT_NE(find_curve(curves, test_tag + ": 3σ, Q = 10"), nullptr);
  EXPECT_NE(find_curve(curves, field_tag + ": Q = 10, b = 4"), nullptr);
}

TEST_F(Program, DrawsTheCurrentDirectoryByDefault) {
  write_run(dir_.path(), RunProfile{});
  const ChildResult result = plot({"-o", "report.png"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::exists(at("report.svg")));
  EXPECT_TRUE(fs::exists(at("report.png")));
  const std::string name = dir_.path().filename().string();
  EXPECT_TRUE(contains(svg_texts(read_file(at("report.svg"))),
                       name + ": overall " + overall_text(RunProfile{}) +
                           " GRMS, Q = 10, fatigue b = 4, duration 60 s"));
}

TEST_F(Program, AMessageThatCannotBeWrittenIsAFailure) {
  write_run(dir_.path(), RunProfile{});
  const ChildResult result =
      test_support::run_child({.program = PROGRAM, .directory = dir_.path(), .output_path = "/dev/full"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kolmaren-plot: cannot write to standard output: No space left on device\n");
}

struct BadInput {
  const char* what;
  std::function<void(const fs::path&)> spoil;  // applied to the run directory "run"
  std::vector<std::string> messages;           // each must be on stderr
  int exit_status;
  int curves;  // drawn, when something is
};

void replace_line(const fs::path& file, int line, const std::string& text) {
  std::string content = read_file(file);
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = content.find('\n', start) + 1;
  content.replace(start, content.find('\n', start) - start, text);
  write_file(file, content);
}

TEST_F(Program, ReportsBadInputAndDrawsWhatItCan) {
  const std::string fatigue = fatigue_file_name(0.05, 4.0);
  const BadInput cases[] = {
      {"missing file", [](const fs::path& d) { fs::remove(d / "tsvrs.txt"); },
       {"kolmaren-plot: run/tsvrs.txt: cannot open: No such file or directory"}, 0, 4},
      {"empty file", [](const fs::path& d) { write_file(d / "vrs.txt", ""); },
       {"kolmaren-plot: run/vrs.txt: empty file, nothing to draw",
        "kolmaren-plot: run/random_Q10_b4.txt: vrs.txt has no rows to tell whether it is this run's; left out"},
       0, 3},
      {"not two numbers", [](const fs::path& d) { replace_line(d / "a.psd", 2, "80.000000"); },
       {"kolmaren-plot: run/a.psd:2: expected two numbers, found 1 field; line left out"}, 0, 5},
      {"not a number", [](const fs::path& d) { replace_line(d / "rd_vrs.txt", 7, "5.946036    1.0O3e-02"); },
       {"kolmaren-plot: run/rd_vrs.txt:7: '1.0O3e-02' is not a number; line left out"}, 0, 5},
      {"inf, -inf, nan, -nan",
       [&](const fs::path& d) {
         replace_line(d / "vrs.txt", 3, "5.297315        inf");
         replace_line(d / "vrs.txt", 4, "5.452539       -inf");
         replace_line(d / fatigue, 10, "6.484198 \t        nan");
         replace_line(d / fatigue, 11, "6.674199 \t       -nan");
       },
       {"kolmaren-plot: run/vrs.txt:3: 'inf' is not a finite number; line left out",
        "kolmaren-plot: run/vrs.txt:4: '-inf' is not a finite number; line left out",
        "kolmaren-plot: run/" + fatigue + ":10: 'nan' is not a finite number; line left out",
        "kolmaren-plot: run/" + fatigue + ":11: '-nan' is not a finite number; line left out"},
       0, 5},
      {"zero and negative values",
       [](const fs::path& d) {
         replace_line(d / "rd_vrs.txt", 5, "5.612310    0.000e+00");
         replace_line(d / "rd_vrs.txt", 9, "6.299605   -1.000e-02");
         replace_line(d / "a.psd", 1, "20.000000          0 ");
       },
       {"kolmaren-plot: run/rd_vrs.txt: 2 points with a zero or negative value left out of the log axes "
        "(first at line 5)",
        "kolmaren-plot: run/a.psd: 1 point with a zero or negative value left out of the log axes "
        "(first at line 1)"},
       0, 5},
      {"missing report", [](const fs::path& d) { fs::remove(d / "vrs.out"); },
       {"kolmaren-plot: run/vrs.out: cannot open: No such file or directory; Q and overall acceleration not "
        "shown"},
       0, 5},
      {"missing directory", [](const fs::path& d) { fs::remove_all(d); },
       {"kolmaren-plot: run: cannot read the directory: No such file or directory",
        "kolmaren-plot: nothing to draw"},
       1, 0},
      {"nothing drawable",
       [](const fs::path& d) {
         for (const char* file : {"a.psd", "vrs.txt", "tsvrs.txt", "rd_vrs.txt"}) write_file(d / file, "");
         write_file(d / fatigue_file_name(0.05, 4.0), "5 nan\n");
       },
       {"kolmaren-plot: run/a.psd: empty file, nothing to draw",
        "kolmaren-plot: run/" + fatigue + ": vrs.txt has no rows to tell whether it is this run's; left out",
        "kolmaren-plot: nothing to draw"},
       1, 0},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    write_run(dir.path() / "run", RunProfile{});
    c.spoil(dir.path() / "run");
    const ChildResult result = run_plot({"run"}, dir.path());
    EXPECT_EQ(result.status, c.exit_status);
    for (const std::string& message : c.messages) {
      EXPECT_NE(result.err.find(message + "\n"), std::string::npos) << "missing: " << message << "\nstderr:\n"
                                                                    << result.err;
    }
    const bool drawn = c.exit_status == 0;
    EXPECT_EQ(fs::exists(dir.path() / "kolmaren.svg"), drawn);
    EXPECT_EQ(fs::exists(dir.path() / "kolmaren.png"), drawn);
    if (drawn) {
      std::vector<SvgCurve> curves = svg_curves(read_file(dir.path() / "kolmaren.svg"));
      std::erase_if(curves, [](const SvgCurve& curve) { return curve.title == "response may be off by over 2 %"; });
      EXPECT_EQ(static_cast<int>(curves.size()), c.curves);
    }
  }
}

TEST_F(Program, LeavesOutPointsCountedOnStderrFromTheDrawing) {
  write_run(at("run"), RunProfile{});
  replace_line(at("run/rd_vrs.txt"), 5, "5.612310    0.000e+00");
  replace_line(at("run/rd_vrs.txt"), 6, "5.777076        nan");
  replace_line(at("run/a.psd"), 2, "80.000000       -0.04 ");
  ASSERT_EQ(plot({"run"}).status, 0);
  const std::vector<SvgCurve> curves = svg_curves(read_file(at("kolmaren.svg")));
  const SvgCurve* psd = find_curve(curves, "run, " + overall_text(RunProfile{}) + " GRMS");
  ASSERT_NE(psd, nullptr);
  EXPECT_EQ(psd->markers, 3);
  const SvgCurve* displacement = find_curve(curves, "RMS, Q = 10");
  for (const SvgCurve& curve : curves) {
    if (curve.panel == 2 && curve.title == "RMS, Q = 10") displacement = &curve;
  }
  ASSERT_NE(displacement, nullptr);
  EXPECT_EQ(displacement->panel, 2);
  EXPECT_EQ(displacement->vertices, SPECTRUM_ROWS - 2);
}

TEST_F(Program, DrawsTheRunsThatCanBeDrawnWhenOthersCannot) {
  write_run(at("field"), RunProfile{});
  const ChildResult result = plot({"field", "absent"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("kolmaren-plot: absent: cannot read the directory"), std::string::npos);
  // The run that failed is not in the legends.
  for (const SvgCurve& curve : svg_curves(read_file(at("kolmaren.svg")))) {
    EXPECT_EQ(curve.title.find("absent"), std::string::npos);
  }
}

TEST_F(Program, SaysSoWhenGnuplotCannotBeRun) {
  write_run(at("field"), RunProfile{});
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
      {"no/such/dir/out", "kolmaren-plot: cannot write no/such/dir/out.svg and .png: the folder no/such/dir does "
                          "not exist\n"},
      {"plain/out.png", "kolmaren-plot: cannot write plain/out.svg and .png: plain is not a folder\n"},
  };
  for (const auto& c : cases) {
    const ChildResult result = plot({"field", "-o", c.output});
    EXPECT_EQ(result.status, 1) << c.output;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "") << c.output;
  }
  EXPECT_EQ(test_support::listing(dir_.path()), (std::vector<std::string>{"field", "plain"}));
}

// A folder the user may not write in: one line, not gnuplot's complaints
// about names the user never gave.
TEST_F(Program, RefusesAnOutputFolderItMayNotWriteIn) {
  write_run(at("field"), RunProfile{});
  fs::create_directory(at("locked"));
  // Root writes anywhere: the child runs as a user the permissions apply
  // to, who must be able to read the run.
  fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
  fs::permissions(at("locked"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  test_support::Child child{.program = PROGRAM, .args = {"field", "-o", "locked/page"}, .directory = dir_.path()};
  child.permissions_apply = true;
  const ChildResult result = test_support::run_child(child);
  if (!result.not_set_up.empty()) GTEST_SKIP() << result.not_set_up;
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kolmaren-plot: cannot write locked/page.svg and .png: no permission to write in the folder locked\n");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(test_support::listing(at("locked")).empty());
}

// A gnuplot that ends well but leaves no picture: nothing is reported as
// written, and an older page of the same name stays as it was.
TEST_F(Program, ReportsOnlyFilesThatGnuplotWrote) {
  write_run(at("field"), RunProfile{});
  write_file(at("kolmaren.svg"), "an older page\n");
  const ChildResult result = plot({"field"}, {{"KOLMAREN_GNUPLOT", "cat"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kolmaren-plot: gnuplot wrote no kolmaren.svg; nothing drawn\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(read_file(at("kolmaren.svg")), "an older page\n");
  EXPECT_EQ(test_support::listing(dir_.path()), (std::vector<std::string>{"field", "kolmaren.svg"}));
}

// A directory where kolmaren ran before with another Q, and before that for
// another duration: only the current run's fatigue files are drawn.
TEST_F(Program, LeavesOutFatigueFilesOfAnotherRunWithANote) {
  RunProfile older_q;
  older_q.damping = 0.025;
  write_run(at("older_q"), older_q);
  RunProfile longer;
  longer.duration = 120.0;
  longer.exponents = {6.4};
  write_run(at("longer"), longer);
  write_run(at("run"), RunProfile{});
  fs::copy_file(at("older_q/random_Q20_b4.txt"), at("run/random_Q20_b4.txt"));
  fs::copy_file(at("longer/random_Q10_b6p4.txt"), at("run/random_Q10_b6p4.txt"));
  fs::last_write_time(at("run/random_Q10_b6p4.txt"),
                      fs::last_write_time(at("run/random_Q10_b4.txt")) - std::chrono::hours(1));

  const ChildResult result = plot({"run"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("kolmaren-plot: run/random_Q20_b4.txt: named for Q 20 while vrs.out's damping 0.050 "
                            "gives Q 10: from another run; left out\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("kolmaren-plot: run/random_Q10_b6p4.txt: written for 120 s where the newer "
                            "random_Q10_b4.txt was written for 60 s: from an earlier run; left out\n"),
            std::string::npos)
      << result.err;
  std::vector<std::string> fatigue;
  for (const SvgCurve& curve : svg_curves(read_file(at("kolmaren.svg")))) {
    if (curve.panel == 3) fatigue.push_back(curve.title);
  }
  EXPECT_EQ(fatigue, (std::vector<std::string>{"Q = 10, b = 4", "response may be off by over 2 %"}));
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
  EXPECT_TRUE(version.out.starts_with("kolmaren-plot 1.")) << version.out;
  EXPECT_FALSE(fs::exists(at("kolmaren.svg"))) << "--version drew";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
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
