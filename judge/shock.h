// The shock requirement: the mission's shock response spectrum (SRS, the
// maximax enveloped over its shock phases) raised by the margin, which a
// test's SRS must reach at every natural frequency judged. The test's SRS
// is its shock test's (a classical pulse, spectrum/shock_response.h) where
// it has one, else its random part's extreme response, which seldom
// reaches a shock's. Its verdict stands beside the vibration's and counts
// in the exit status; kolmaren-tailor derives the classical pulse of least
// peak that covers it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "judge/requirement.h"
#include "judge/verdict.h"
#include "spectrum/shock_response.h"

namespace kolmaren::judge {

// ShockMargin and ShockVerdict are in judge/verdict.h, beside the verdict they join.

// The test's SRS against the field's, row by row at the natural frequencies
// given; refused when no row lies in the band.
Expected<ShockVerdict> judge_shocks(const std::vector<double>& fn_hz, const std::vector<double>& field_maximax_g,
                                    const std::vector<double>& test_g, const Requirement& requirement,
                                    std::string test);

// The verdict in two lines: "Shocks (SRS, maximax): ... COVERED ..." and
// what it was judged by.
std::string shock_verdict_text(const ShockVerdict& verdict);

// A pulse's maximax SRS at Q.
std::vector<double> pulse_srs(const spectrum::Pulse& pulse, double q, const std::vector<double>& fn_hz);

// The trapezoid a shock test takes: its rise and fall each a tenth of its
// duration, the shape drop tables and shakers make.
inline constexpr double TRAPEZOID_RISE_FRACTION = 0.1;

// The classical pulse of the shape whose SRS reaches the field's raised by
// the margin at every row judged with the least peak: for each duration the
// peak that just covers (the SRS grows with the peak), the duration searched
// over a log grid from a tenth of the shortest natural period to twice the
// longest, then refined by golden section; its duration given to 4
// significant digits and the peak that covers at it rounded up to 4. Refused
// when no row lies in the band.
Expected<spectrum::Pulse> least_peak_pulse(spectrum::PulseShape shape, const std::vector<double>& fn_hz,
                                           const std::vector<double>& field_maximax_g, double q,
                                           const Requirement& requirement);

}  // namespace kolmaren::judge
