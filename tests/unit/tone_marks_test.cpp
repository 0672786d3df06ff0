// Tones on a PSD panel: each a vertical mark at its frequency up to A²/2
// (G²), from the lowest level the panel already shows, or two decades under
// it where nothing lower is drawn; one key entry that says what they are.
#include <gtest/gtest.h>

#include "page/tone_marks.h"

namespace kolmaren::page {
namespace {

TEST(ToneMarks, EachToneRisesToHalfItsAmplitudeSquaredAtItsFrequency) {
  const struct {
    const char* what;
    std::vector<Point> psd;  // already on the panel
    ToneMark tone;
    double bottom;
    double top;
  } cases[] = {
      // 1.5² / 2 = 1.125 G², from the PSD's lowest level, 0.0025 G²/Hz.
      {"above a PSD", {{20, 0.0025}, {80, 0.007}}, {85, 1.5}, 0.0025, 1.125},
      // 0.05² / 2 = 0.00125, below the PSD: two decades under it.
      {"below a PSD", {{20, 0.0025}, {80, 0.007}}, {85, 0.05}, 1.25e-5, 0.00125},
      // 0.8² / 2 = 0.32 on an empty panel.
      {"alone", {}, {170, 0.8}, 0.0032, 0.32},
  };
  for (const auto& c : cases) {
    Panel panel;
    if (!c.psd.empty()) panel.curves.push_back({"#000000", DASH_SOLID, NO_MARKER, c.psd, {}});
    add_tone_marks(panel, {c.tone}, "#009E73");
    ASSERT_EQ(panel.curves.size(), c.psd.empty() ? 1u : 2u) << c.what;
    const Curve& mark = panel.curves.back();
    ASSERT_EQ(mark.points.size(), 2u) << c.what;
    EXPECT_EQ(mark.points[0].x, c.tone.freq_hz) << c.what;
    EXPECT_EQ(mark.points[1].x, c.tone.freq_hz) << c.what;
    EXPECT_DOUBLE_EQ(mark.points[0].y, c.bottom) << c.what;
    EXPECT_DOUBLE_EQ(mark.points[1].y, c.top) << c.what;
    ASSERT_EQ(mark.marks.size(), 1u) << c.what;
    EXPECT_DOUBLE_EQ(mark.marks[0].y, c.top) << c.what;
    EXPECT_EQ(mark.colour, "#009E73") << c.what;
  }
}

TEST(ToneMarks, ToneALogAxisCannotShowIsLeftOutAndTheKeySaysWhatTheMarksAre) {
  Panel panel;
  add_tone_marks(panel, {{0.0, 1.0}, {85, 0.0}, {85, 1.0}}, "#000000");
  EXPECT_EQ(panel.curves.size(), 1u);
  add_tone_key(panel);
  ASSERT_EQ(panel.key.size(), 1u);
  EXPECT_NE(panel.key[0].title.find("not a PSD"), std::string::npos);
  EXPECT_EQ(panel.key[0].marker, TONE_MARKER);
}

}  // namespace
}  // namespace kolmaren::page
