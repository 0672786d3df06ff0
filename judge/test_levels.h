// Test levels by name: the margin over the maximum expected level and the
// duration per axis a random-vibration test of each kind runs, from
// NASA-STD-7001A (Payload Vibroacoustic Test Criteria), whose table the
// README gives. A level sets what a test must reach; --margin and
// --duration given beside it take its place and are said to.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kolmaren::judge {

struct TestLevel {
  std::string_view name;
  double margin_db;         // over the maximum expected level, as a PSD level
  double seconds_per_axis;
};

inline constexpr TestLevel TEST_LEVELS[] = {
    {"qualification", 3.0, 120.0},  // a unit built to qualify the design, not flown
    {"protoflight", 3.0, 60.0},     // the first flight unit: qualification level, acceptance time
    {"acceptance", 0.0, 60.0},      // every flight unit: workmanship at the expected level
};

// The level of that name, or none.
inline const TestLevel* test_level(std::string_view name) {
  for (const TestLevel& level : TEST_LEVELS) {
    if (level.name == name) return &level;
  }
  return nullptr;
}

// "qualification level (NASA-STD-7001A): the maximum expected level +3 dB,
// 120 s per axis", for every summary and report that names it.
inline std::string level_text(const TestLevel& level) {
  char text[160];
  std::snprintf(text, sizeof text, "%s level (NASA-STD-7001A): the maximum expected level %+g dB, %g s per axis",
                std::string(level.name).c_str(), level.margin_db, level.seconds_per_axis);
  return text;
}

// "qualification", "protoflight" or "acceptance".
inline std::string test_level_names() {
  std::string names;
  for (const TestLevel& level : TEST_LEVELS) names += (names.empty() ? "" : ", ") + std::string(level.name);
  return names;
}

}  // namespace kolmaren::judge
