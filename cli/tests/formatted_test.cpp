/*
 * Checks that formatted() yields printf-style text of any length, including a 5000-character
 * argument and an empty result.
 */
#include <gtest/gtest.h>

#include "cli/formatted.h"

namespace kolmaren::cli {
namespace {

TEST(Formatted, TextOfAnyLength) {
  const std::string long_word(5000, 'x');
  EXPECT_EQ(formatted("%s-%d-%.2f", long_word.c_str(), 7, 0.125), long_word + "-7-0.12");
  EXPECT_EQ(formatted("%s", ""), "");
  EXPECT_EQ(formatted("%5.1f|%-4s|", 3.14159, "ab"), "  3.1|ab  |");
}

}  // namespace
}  // namespace kolmaren::cli
