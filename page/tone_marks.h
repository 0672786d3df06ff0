// Tones on a PSD panel. A tone of amplitude A (G peak) puts A²/2 G² into one
// line of the spectrum: a mean square at one frequency, not a density per
// hertz, so it has no level on a PSD's axis that a curve could join. It is
// drawn as a vertical mark at its frequency rising to A²/2 (read on the
// axis as G², not G²/Hz), with a triangle at its top, and the legend says so.
#pragma once

#include <string>
#include <vector>

#include "page/page.h"

namespace kolmaren::page {

struct ToneMark {
  double freq_hz;
  double amplitude_g;  // G peak
};

// The legend's words for the marks.
inline constexpr const char* TONE_KEY = "tone: A²/2 in G² at its frequency (a line, not a PSD level)";
inline constexpr const char* TONE_KEY_SI = "tone: A²/2 in (m/s²)² at its frequency (a line, not a PSD level)";
// A filled triangle, pointing up at the tone's A²/2.
inline constexpr int TONE_MARKER = 9;

// One vertical mark per tone in `colour`, from the lowest level the panel's
// curves already reach (or two decades under the tone where none is lower)
// up to A²/2; add them after the PSD curves. Tones a log axis cannot show
// are left out.
void add_tone_marks(Panel& panel, const std::vector<ToneMark>& tones, const std::string& colour, int dash = DASH_SOLID);

// The legend entry that says what the marks are, once per panel that has any.
void add_tone_key(Panel& panel, const char* words = TONE_KEY);

}  // namespace kolmaren::page
