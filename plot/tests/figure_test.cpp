// Axes, legends and colours of the page, decided before gnuplot sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "page/axes.h"
#include "page/gnuplot_script.h"
#include "page/html_report.h"
#include "plot/figure.h"
#include "results/text.h"

namespace kolmaren::plot {
namespace {

using namespace kolmaren::page;

std::vector<std::string> labels(const std::vector<Tic>& tics) {
  std::vector<std::string> out;
  for (const Tic& tic : tics) {
    if (!tic.label.empty()) out.push_back(tic.label);
  }
  return out;
}

using Labels = std::vector<std::string>;

// The axis holds the data with a margin of a few per cent of its span in
// decades on either side, and never less than a fifth of a decade in all.
TEST(LogRange, HoldsTheDataWithAMarginOfAFewPerCent) {
  const struct {
    double low;
    double high;
  } cases[] = {{20, 2000}, {0.01, 0.04}, {1e-12, 1e20}, {5, 9948.49}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.low);
    const LogRange r = log_range(c.low, c.high);
    const double span = std::log10(c.high / c.low);
    EXPECT_GT(std::log10(c.low / r.low), 0.02 * span);
    EXPECT_LT(std::log10(c.low / r.low), 0.1 * span);
    EXPECT_GT(std::log10(r.high / c.high), 0.02 * span);
    EXPECT_LT(std::log10(r.high / c.high), 0.1 * span);
  }
  const LogRange flat = log_range(3.0, 3.0);
  EXPECT_NEAR(std::log10(flat.high / flat.low), 0.2 * 1.08, 1e-9);
  EXPECT_NEAR(std::log10(flat.high * flat.low), 2.0 * std::log10(3.0), 1e-9);
  // A value at the edge of the doubles still gives a finite axis.
  const LogRange far = log_range(1e-3, 1e308);
  EXPECT_TRUE(std::isfinite(far.high));
  EXPECT_GT(far.high, 1e300);
}

TEST(LogTics, LabelsPlainNumbersOrPowersOfTenAndAtMostTheirNumber) {
  // Frequencies: plain numbers on the decades.
  EXPECT_EQ(labels(log_tics(log_range(5, 9948.49), MAX_AXIS_LABELS)), (Labels{"10", "100", "1000", "10000"}));
  // Less than a decade: 1, 2 and 5 times a decade as well.
  EXPECT_EQ(labels(log_tics(log_range(0.01, 0.04), MAX_AXIS_LABELS)), (Labels{"0.01", "0.02"}));
  EXPECT_EQ(labels(log_tics(log_range(20, 2000), MAX_AXIS_LABELS)), (Labels{"100", "1000"}));
  // A fatigue spectrum over 32 decades: every 10th labelled for at most six.
  EXPECT_EQ(labels(log_tics(log_range(1e-12, 1e20), 6)), (Labels{"10^{-10}", "10^{0}", "10^{10}", "10^{20}"}));
  // Up to eight: every 5th.
  EXPECT_EQ(labels(log_tics(log_range(1e-12, 1e20), 8)).size(), 7u);
  // A narrow axis between two multiples gets every multiple.
  EXPECT_EQ(labels(log_tics({3.1, 4.9}, MAX_AXIS_LABELS)), (Labels{"4"}));
}

TEST(LogTics, MarksEveryDecadeAndTheMultiplesWhileDecadesAreFew) {
  for (const LogRange range : {log_range(5, 1e4), log_range(1e-12, 1e20)}) {
    const std::vector<Tic> tics = log_tics(range, 6);
    int decades = 0;
    int multiples = 0;
    for (const Tic& tic : tics) {
      EXPECT_GE(tic.at, range.low);
      EXPECT_LE(tic.at, range.high);
      const double decade = std::log10(tic.at);
      if (std::abs(decade - std::round(decade)) < 1e-9) {
        ++decades;
      } else {
        ++multiples;
      }
    }
    const int whole = static_cast<int>(std::floor(std::log10(range.high)) - std::ceil(std::log10(range.low))) + 1;
    EXPECT_EQ(decades, whole);
    EXPECT_EQ(multiples > 0, std::log10(range.high / range.low) <= 6.0);
  }
}

Series series(std::vector<Point> points) { return {std::move(points), {}}; }

std::vector<Point> rising(int n, double scale) {
  std::vector<Point> points;
  for (int k = 0; k < n; ++k) {
    const double fn = 5.0 * std::pow(2.0, k / 24.0);
    points.push_back({fn, scale * fn});
  }
  return points;
}

// A run as load_run leaves it: Q from the damping as vrs.out prints it and
// the whole part in the fatigue file names, 60 s implied by the files.
Run make_run(const std::string& label, const char* overall, double damping) {
  Run run;
  run.label = label;
  run.psd = series({{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}});
  run.response = series(rising(264, 0.1));
  run.three_sigma = series(rising(264, 0.3));
  run.displacement = series(rising(264, 1e-4));
  const long whole = static_cast<long>(1.0 / (2.0 * damping));
  for (const char* exponent : {"4", "6p4"}) {
    const std::string name = "random_Q" + std::to_string(whole) + "_b" + exponent + ".txt";
    run.fatigue.push_back({name, *results::parse_fatigue_file_name(name),
                           series(rising(264, exponent[0] == '4' ? 1e3 : 1e6))});
  }
  if (overall) run.report.overall = overall;
  char damping_text[16];
  std::snprintf(damping_text, sizeof damping_text, "%5.3f", damping);
  run.report.damping.line = 2;
  run.report.damping.text = damping_text;
  run.report.damping.value = results::parse_number(damping_text);
  run.q = results::derive_q(run.report.damping, whole);
  run.duration_s = 60.0;
  return run;
}

std::vector<std::string> key_titles(const Panel& panel) {
  std::vector<std::string> out;
  for (const KeyEntry& entry : panel.key) out.push_back(entry.title);
  return out;
}

std::vector<std::string> table_texts(const Figure& figure) {
  std::vector<std::string> out;
  for (const TableEntry& entry : figure.table) out.push_back(entry.text);
  return out;
}

using Titles = std::vector<std::string>;

TEST(BuildFigure, OneRunHasAShortTitleAndItsDetailsInTheTable) {
  const Figure figure = build_figure({make_run("field", "8.899", 0.05)});
  EXPECT_EQ(figure.title, Titles{"kolmaren run field"});
  EXPECT_EQ(table_texts(figure), Titles{"field: overall 8.899 GRMS, Q = 10, fatigue b = 4 and 6.4, duration 60 s"});
  EXPECT_TRUE(key_titles(figure.panels[0]).empty());
  EXPECT_EQ(key_titles(figure.panels[1]), (Titles{"RMS", "3σ"}));
  EXPECT_EQ(key_titles(figure.panels[3]), (Titles{"b = 4", "b = 6.4"}));
  // Every breakpoint of the PSD is marked.
  EXPECT_EQ(figure.panels[0].curves[0].marks.size(), figure.panels[0].curves[0].points.size());
}

// --units si: every curve's points the G run's times the factor of its
// quantity (9.80665 m/s² per G, squared for the PSD, to the power b for a
// fatigue value, 25.4 mm per inch), and every axis and table line says so.
TEST(BuildFigure, SiUnitsScaleEveryCurveAndNameTheirUnits) {
  const plot::Run g = make_run("field", "8.899", 0.05);
  const plot::Run si = plot::in_units(g, spectrum::UnitSystem::si);
  const Figure in_g = build_figure({g});
  const Figure in_si = build_figure({si});
  ASSERT_EQ(in_g.panels.size(), in_si.panels.size());
  const double gee = 9.80665;
  // Panel by panel, curve by curve: PSD, RMS and 3σ, displacement, b = 4 and 6.4.
  const std::vector<std::vector<double>> factors = {
      {gee * gee}, {gee, gee}, {25.4}, {std::pow(gee, 4.0), std::pow(gee, 6.4)}};
  for (std::size_t p = 0; p < factors.size(); ++p) {
    ASSERT_EQ(in_g.panels[p].curves.size(), factors[p].size()) << p;
    for (std::size_t c = 0; c < factors[p].size(); ++c) {
      const auto& a = in_g.panels[p].curves[c].points;
      const auto& b = in_si.panels[p].curves[c].points;
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_NEAR(b[i].y, a[i].y * factors[p][c], 1e-12 * b[i].y) << "panel " << p << " curve " << c;
      }
    }
  }
  EXPECT_EQ(in_si.panels[0].y_title, "Acceleration PSD ((m/s²)²/Hz)");
  EXPECT_EQ(in_si.panels[1].y_title, "Response acceleration (m/s² RMS and 3σ m/s²)");
  EXPECT_EQ(in_si.panels[2].y_title, "Relative displacement (mm RMS)");
  EXPECT_EQ(table_texts(in_si), Titles{"field: overall 87.27 m/s² RMS, Q = 10, fatigue b = 4 and 6.4, duration 60 s"});
}

// A record's folder is drawn like a run; the title does not call it one.
TEST(BuildFigure, TitleSaysWhetherItShowsRunsOrRecords) {
  struct Case {
    std::vector<bool> measured;
    const char* title;
  };
  const Case cases[] = {
      {{true}, "record r0"},
      {{true, true}, "records r0, r1"},
      {{false, true}, "kolmaren runs and records r0, r1"},
      {{false, false}, "kolmaren runs r0, r1"},
  };
  for (const Case& c : cases) {
    std::vector<plot::Run> runs;
    for (std::size_t i = 0; i < c.measured.size(); ++i) {
      runs.push_back(make_run("r" + std::to_string(i), "6.058", 0.05));
      runs.back().measured = c.measured[i];
    }
    EXPECT_EQ(build_figure(runs).title, Titles{c.title});
  }
}

TEST(BuildFigure, SeveralRunsGetAColourAndMarkerEachAndALineOfTheTableEach) {
  const Figure figure = build_figure({make_run("field", "6.058", 0.05), make_run("test", "8.568", 0.025)});
  EXPECT_EQ(figure.title, Titles{"kolmaren runs field, test"});
  EXPECT_EQ(table_texts(figure), (Titles{"field: overall 6.058 GRMS, Q = 10, fatigue b = 4 and 6.4, duration 60 s",
                                         "test: overall 8.568 GRMS, Q = 20, fatigue b = 4 and 6.4, duration 60 s"}));
  ASSERT_EQ(figure.table.size(), 2u);
  EXPECT_NE(figure.table[0].colour, figure.table[1].colour);
  EXPECT_NE(figure.table[0].marker, figure.table[1].marker);
  for (const Panel& panel : figure.panels) {
    SCOPED_TRACE(panel.title);
    // The first half of each panel's curves is the field's, the second the test's.
    const std::size_t half = panel.curves.size() / 2;
    for (std::size_t c = 0; c < panel.curves.size(); ++c) {
      const TableEntry& run = figure.table[c < half ? 0 : 1];
      EXPECT_EQ(panel.curves[c].colour, run.colour);
      EXPECT_EQ(panel.curves[c].marker, run.marker);
    }
  }
  // Dashes tell the fatigue exponents apart, the same exponent alike in
  // both runs.
  const auto& fatigue = figure.panels[3].curves;
  EXPECT_NE(fatigue[0].dash, fatigue[1].dash);
  EXPECT_EQ(fatigue[0].dash, fatigue[2].dash);
  EXPECT_EQ(fatigue[1].dash, fatigue[3].dash);
}

// Two runs with the same files draw the same lines: their markers sit at
// different places and their PSDs in different dashes, so both show.
TEST(BuildFigure, TellsIdenticalCurvesApart) {
  const Figure figure = build_figure({make_run("a", "6.058", 0.05), make_run("b", "6.058", 0.05)});
  const Panel& response = figure.panels[1];
  ASSERT_EQ(response.curves.size(), 4u);
  const std::vector<Point>& a = response.curves[0].marks;
  const std::vector<Point>& b = response.curves[2].marks;
  ASSERT_GE(a.size(), 5u);
  ASSERT_GE(b.size(), 5u);
  for (const Point& p : a) {
    EXPECT_TRUE(std::none_of(b.begin(), b.end(), [&](const Point& q) { return q.x == p.x; })) << p.x;
  }
  EXPECT_NE(figure.panels[0].curves[0].dash, figure.panels[0].curves[1].dash);
}

TEST(BuildFigure, LeavesOutRunsWithNothingToDrawAndSaysWhatIsUnknown) {
  plot::Run missing;
  missing.label = "nowhere";
  plot::Run bare = make_run("bare", nullptr, 0.05);
  bare.report.damping = {};
  bare.fatigue.clear();
  bare.q = results::derive_q(bare.report.damping, std::nullopt);
  bare.duration_s.reset();
  const Figure figure = build_figure({missing, bare});
  EXPECT_EQ(figure.title, Titles{"kolmaren run bare"});
  EXPECT_EQ(table_texts(figure), Titles{"bare: overall not known, no fatigue file of this run"});
  // Without Q there is no telling where the response may be off.
  EXPECT_TRUE(figure.panels[1].shadings.empty());
  EXPECT_FALSE(has_curves(build_figure({missing})));
}

// The shading follows the rule of thumb for the run's own Q and PSD band:
// from the sweep's start up past the first breakpoint (20 Hz) at Q 10, up to
// where fn / Q passes about 1.25 Hz at Q 50; never in the middle of the band.
// Every panel of a natural-frequency sweep has it; the PSD has not.
TEST(BuildFigure, ShadesWhereTheResponseMayBeOffOnEverySpectrumPanel) {
  struct Case {
    double damping;
    double shaded_from;
    double shaded_to;
  };
  const Case cases[] = {{0.05, 4.9, 24.0}, {0.01, 4.9, 67.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damping);
    const Figure figure = build_figure({make_run("field", "6.058", c.damping)});
    for (std::size_t p : {1u, 2u, 3u}) {
      const Panel& panel = figure.panels[p];
      ASSERT_EQ(panel.shadings.size(), 1u) << panel.title;
      const std::vector<Shade>& shades = panel.shadings[0].stretches;
      ASSERT_EQ(shades.size(), 1u) << panel.title;
      EXPECT_NEAR(shades[0].from_hz, c.shaded_from, 0.2) << panel.title;
      EXPECT_GT(shades[0].to_hz, 0.9 * c.shaded_to) << panel.title;
      EXPECT_LT(shades[0].to_hz, 1.1 * c.shaded_to) << panel.title;
      EXPECT_EQ(panel.shadings[0].title, "response may be off by over 2 %");
    }
    EXPECT_TRUE(figure.panels[0].shadings.empty());
  }
}

TEST(BuildFigure, OneShadingForSeveralRunsCoversEach) {
  const Figure figure = build_figure({make_run("q10", "6.058", 0.05), make_run("q50", "6.058", 0.01)});
  ASSERT_EQ(figure.panels[1].shadings.size(), 1u);
  ASSERT_EQ(figure.panels[1].shadings[0].stretches.size(), 1u);
  EXPECT_GT(figure.panels[1].shadings[0].stretches[0].to_hz, 60.0);
}

TEST(BuildFigure, LabelsTheFatigueAxisEveryFewDecades) {
  plot::Run run = make_run("field", "6.058", 0.05);
  run.fatigue[0].series = series({{5, 1e-12}, {1e4, 1e20}});
  const Figure figure = build_figure({run});
  const Panel& fatigue = figure.panels[3];
  const std::size_t labelled = labels(log_tics(fatigue.y, fatigue.max_y_labels)).size();
  EXPECT_GE(labelled, 3u);
  EXPECT_LE(labelled, 6u);
}

// The PSD's axis fits the PSD; the sweep's panels share theirs.
TEST(BuildFigure, FitsEachAxisToItsData) {
  plot::Run run = make_run("field", "8.899", 0.05);
  run.psd = series({{20, 0.04}, {2000, 0.04}});
  const Figure figure = build_figure({run});
  const Panel& psd = figure.panels[0];
  EXPECT_GT(psd.x.low, 15.0);
  EXPECT_LT(psd.x.low, 20.0);
  EXPECT_GT(psd.x.high, 2000.0);
  EXPECT_LT(psd.x.high, 2700.0);
  EXPECT_GT(psd.y.low, 0.03);
  EXPECT_LT(psd.y.high, 0.055);
  for (std::size_t p : {2u, 3u}) EXPECT_EQ(figure.panels[p].x, figure.panels[1].x);
  EXPECT_LT(figure.panels[1].x.low, 5.0);
}

// Eight runs: each panel's legend lies between its x axis and the next row,
// and the table ends on the page.
TEST(Layout, KeepsLegendsAndTheTableOffThePanels) {
  std::vector<plot::Run> runs;
  for (int r = 0; r < 8; ++r) runs.push_back(make_run("run" + std::to_string(r), "6.058", 0.05));
  const Figure figure = build_figure(runs);
  const Layout place = layout(figure);
  ASSERT_EQ(place.panels.size(), 4u);
  for (std::size_t p = 0; p < 4; ++p) {
    const std::vector<KeyEntry> key = key_entries(figure.panels[p]);
    const double key_rows = std::ceil(static_cast<double>(key.size()) / place.panels[p].key_columns);
    const double key_bottom = place.panels[p].key_top + key_rows * PageLayout::KEY_ROW_PX;
    EXPECT_GE(place.panels[p].key_top, place.panels[p].plot.bottom + PageLayout::X_AXIS_PX);
    const double next_top = p < 2 ? place.panels[2].plot.top - PageLayout::PANEL_TITLE_PX : place.table_top;
    EXPECT_LE(key_bottom, next_top) << p;
  }
  EXPECT_EQ(figure.table.size(), 8u);
  EXPECT_LE(place.table_top + 4 * PageLayout::TABLE_ROW_PX, place.height - PageLayout::BOTTOM_PX);
}

// Only single-quoted text carries names: in double quotes gnuplot would run
// backquoted text. The lines are joined by a line break of the script's own.
TEST(GnuplotLines, OneSingleQuotedLiteralPerLine) {
  EXPECT_EQ(gnuplot_lines({"field: 6 GRMS", "test \\ \"x\" `id`"}), "'field: 6 GRMS'.\"\\n\".'test \\ \"x\" `id`'");
  EXPECT_EQ(gnuplot_lines({"a\tb"}), "'a\\tb'");
  EXPECT_EQ(gnuplot_lines({}), "''");
}

TEST(GnuplotQuote, KeepsNamesLiteralAndOnOneLine) {
  EXPECT_EQ(gnuplot_quote("field"), "'field'");
  EXPECT_EQ(gnuplot_quote("O'Neil's run"), "'O''Neil''s run'");
  EXPECT_EQ(gnuplot_quote("a\nb\tc"), "'a\\nb\\tc'");
  EXPECT_EQ(gnuplot_quote("$x \\n {y}_z"), "'$x \\n {y}_z'");
}

}  // namespace
}  // namespace kolmaren::plot

namespace kolmaren::page {
namespace {

TEST(HtmlReport, EscapesTextAndQuotesTheCommandLine) {
  EXPECT_EQ(html_escaped("<b> & \"x\" 'y'\x01\n\xff"), "&lt;b&gt; &amp; &quot;x&quot; &#39;y&#39;\\x01\n\\xff");
  const char* const argv[] = {"kolmaren-compare", "field dir", "it's", "--report", "r.html"};
  EXPECT_EQ(command_line_text(5, argv), "kolmaren-compare 'field dir' 'it'\\''s' --report r.html");
}

// Two pictures in one page keep ids of their own, and take the page's width.
TEST(HtmlReport, InlinesEachPictureWithIdsOfItsOwn) {
  const std::string svg =
      "<?xml version=\"1.0\"?>\n<svg width=\"1000\" height=\"600\" viewBox=\"0 0 1000 600\">"
      "<defs><path id='gpPt0' d='M0 0'/></defs><use xlink:href='#gpPt0'/><g id=\"gnuplot_plot_1a\"></g></svg>";
  const std::string one = inline_svg(svg, 1);
  EXPECT_EQ(one, "<svg viewBox=\"0 0 1000 600\" role=\"img\"><defs><path id='p1_gpPt0' d='M0 0'/></defs>"
                 "<use xlink:href='#p1_gpPt0'/><g id=\"p1_gnuplot_plot_1a\"></g></svg>");
  EXPECT_NE(inline_svg(svg, 2).find("id='p2_gpPt0'"), std::string::npos);
  const std::string page = html_report({"T <1>", "Q?", "COVERED", Verdict::good, {{"S", {"p"}, {}, {svg, svg}, {}, {}}},
                                        "prog 1.1", "prog a b"});
  EXPECT_NE(page.find("<title>T &lt;1&gt;</title>"), std::string::npos);
  EXPECT_EQ(page.find("<?xml"), std::string::npos);
  EXPECT_NE(page.find("@page"), std::string::npos);
  EXPECT_NE(page.find("break-inside: avoid"), std::string::npos);
  EXPECT_NE(page.find("p2_gpPt0"), std::string::npos);
}

}  // namespace
}  // namespace kolmaren::page
