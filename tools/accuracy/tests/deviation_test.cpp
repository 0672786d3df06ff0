// Stretches of natural frequencies and their text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/accuracy/deviation.h"

namespace kolmaren::accuracy {
namespace {

// Only fn and percent are filled; ranges_beyond reads nothing else, so response and exact stay 0.
std::vector<Deviation> rows_with(const std::vector<std::pair<double, double>>& fn_percent) {
  std::vector<Deviation> rows;
  for (const auto& [fn, percent] : fn_percent) rows.push_back({fn, 0.0, 0.0, percent});
  return rows;
}

TEST(RangesBeyond, StretchesOfRowsEitherWay) {
  // At 1 %, 3.2 and -6.0 join into 5-5.15, 0.5 breaks the stretch, 1.5 stands alone, -1.0 is not
  // beyond because the test is strict, and 1.01 stands alone.
  const std::vector<Deviation> rows =
      rows_with({{5, 3.2}, {5.15, -6.0}, {5.3, 0.5}, {5.45, 1.5}, {5.6, -1.0}, {5.8, 1.01}});
  const struct {
    double percent;
    const char* expected;
  } cases[] = {
      {1.0, "5-5.15, 5.45, 5.8 Hz"},
      {5.0, "5.15 Hz"},
      {10.0, "none"},
      {0.0, "5-5.8 Hz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ranges_text(ranges_beyond(rows, c.percent))) << c.percent << " %";
  }
}

TEST(RangesText, ThreeSignificantDigitsWholeHertzFrom100) {
  EXPECT_EQ("20-58.2, 1974-2032 Hz", ranges_text({{20.0, 58.226}, {1974.03, 2031.873}}));
}

TEST(Deviations, PercentOfTheExactResponse) {
  // Far above the band the exact response is the PSD's RMS: 0.04 * 100
  // G^2 is 2 GRMS.
  const LogLogPsd psd({{100, 0.04}, {200, 0.04}});
  // At 1e8 Hz, 2.02 against the exact 2 gives +1 %, and 1.99 gives -0.5 %.
  const std::vector<Deviation> rows = deviations(psd, 0.05, {{1e8, 2.02}, {1e8, 1.99}});
  ASSERT_EQ(2u, rows.size());
  EXPECT_NEAR(1.0, rows[0].percent, 1e-6);
  EXPECT_NEAR(-0.5, rows[1].percent, 1e-6);
  EXPECT_NEAR(2.0, rows[0].exact, 1e-8);
}

}  // namespace
}  // namespace kolmaren::accuracy
