// kolmaren-plot on what the kolmaren program itself writes: a flat PSD of
// 0.04 G^2/Hz from 20 to 2000 Hz, 60 s, exponent 4, damping ratio 0.05.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "plot/tests/run_files.h"
#include "plot/tests/svg_probe.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::plot::testing {
namespace {

// Answers to kolmaren's questions, one per line, as a user types them.
constexpr const char* ANSWERS = "1\n2\n20 0.04\n2000 0.04\n60\n1\n1\n0.05\n";

TEST(KolmarenRun, EveryResultFileIsDrawnWhole) {
  const test_support::TempDir dir;
  const test_support::ChildResult run = test_support::run_child(
      {.program = KOLMAREN_EXE, .directory = dir.path(), .input = ANSWERS});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "random_Q10_b4.txt"));

  const test_support::ChildResult plot =
      test_support::run_child({.program = KOLMAREN_PLOT_EXE, .directory = dir.path()});
  ASSERT_EQ(plot.status, 0);
  EXPECT_EQ(plot.err, "");

  const std::string svg = read_file(dir.path() / "kolmaren.svg");
  const std::vector<std::string> texts = svg_texts(svg);
  // The duration is not in any file: it follows from the fatigue file.
  const std::string title =
      dir.path().filename().string() + ": overall 8.899 GRMS, Q = 10, fatigue b = 4, duration 60 s";
  EXPECT_NE(std::find(texts.begin(), texts.end(), title), texts.end()) << title;

  std::vector<SvgCurve> lines = svg_curves(svg);
  std::erase_if(lines, [](const SvgCurve& curve) { return curve.legend || curve.vertices == 0; });
  ASSERT_EQ(lines.size(), 5u);
  for (const SvgCurve& line : lines) {
    SCOPED_TRACE(line.panel);
    EXPECT_EQ(line.vertices, line.panel == 0 ? 2 : SPECTRUM_ROWS);
  }
  EXPECT_EQ(lines.back().panel, 3);
}

}  // namespace
}  // namespace kolmaren::plot::testing
