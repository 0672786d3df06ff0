// Numbers for people: what prose and tables print where a reader looks
// (a summary, a report, a legend). Durations in s, min or h as fits,
// exposures in hours, frequencies in Hz or kHz, and no more than four
// significant digits, which is all any of these values means to a reader.
// Result files and CSV keep full precision and never go through these.
#pragma once

#include <string>

namespace kolmaren::cli {

// Significant digits a reader is shown.
inline constexpr int HUMAN_DIGITS = 4;

// `value` to `digits` significant digits, in plain notation from 1e-3 up
// (24 200 000, not 2.42e+07; 0.0125, not 1.25e-02), trailing zeros dropped;
// in exponent notation only below that.
std::string significant(double value, int digits = HUMAN_DIGITS);

// A duration in the unit that reads best: seconds below two minutes,
// minutes below two hours, hours beyond: "45 s", "10 min", "6720 h".
std::string human_duration(double seconds);

// An exposure, in hours: "6723 h", "0.1667 h".
std::string human_hours(double seconds);

// A frequency in Hz below 1 kHz, in kHz from there: "400 Hz", "10 kHz".
std::string human_frequency(double hz);

}  // namespace kolmaren::cli
