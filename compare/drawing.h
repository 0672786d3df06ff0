// The picture of a comparison: both runs' PSDs, VRS, extreme response and
// fatigue spectra overlaid, and the margins in dB against natural frequency
// with the required margin, the over-test threshold, and the stretches short
// of the requirement or over-testing shaded; the verdict and the smallest
// margins in the title.
#pragma once

#include <string>
#include <vector>

#include "compare/margins.h"
#include "compare/run.h"
#include "spectrum/units.h"

namespace kolmaren::compare {

// A mission's damage split over its phases, for a panel of the mission's
// page: share[e][p][r] is phase p's share (0 to 1) of the damage of exponent
// e at natural frequency fn_hz[r].
struct PhaseShares {
  std::vector<double> fn_hz;
  std::vector<std::string> phases;
  std::vector<std::string> exponents;  // "4", "6.4"
  std::vector<std::vector<std::vector<double>>> share;
  // psd[p]: phase p's PSD breakpoints (Hz, G^2/Hz), drawn in its colour
  // where a field run's PSD would be; a combined phase's combined level.
  std::vector<std::vector<std::pair<double, double>>> psd;
  // measurements[p]: where phase p combines several measurements, each one's
  // PSD, drawn faint in its colour behind the combined level.
  std::vector<std::vector<std::vector<std::pair<double, double>>>> measurements;
  // tones[p]: phase p's tones (Hz, G peak), drawn as vertical marks in its
  // colour (page/tone_marks.h); test_tones: a test file's, in the test's.
  std::vector<std::vector<std::pair<double, double>>> tones;
  std::vector<std::pair<double, double>> test_tones;
  std::vector<std::vector<std::pair<double, double>>> test_psds;  // a test file's phases' PSDs
};

// Why `-o NAME` cannot be drawn (told before any work), in one line; empty
// when it can.
std::string drawing_problem(const std::string& name);

// "NAME.svg and NAME.png", or the one file a NAME with its extension asks for.
std::string drawing_names(const std::string& name);

// The files -o NAME writes (NAME.svg and NAME.png, or the one); none where
// this build cannot draw.
std::vector<std::string> drawing_files(const std::string& name);

// Writes NAME.svg and NAME.png (or the one file), levels and responses in
// `units`. Returns an empty string when every file was written, else what
// went wrong.
std::string draw_comparison(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                            const Comparison& comparison, const std::string& name,
                            const PhaseShares* shares = nullptr,
                            spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

// Each panel of the page as SVG text, for a report; empty with `error` set
// when they cannot be drawn.
std::vector<std::string> comparison_svgs(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                           const Comparison& comparison, std::string& error, const PhaseShares* shares = nullptr,
                           spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

}  // namespace kolmaren::compare
