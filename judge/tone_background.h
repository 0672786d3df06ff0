// A sine-on-random test (kolmaren-tailor --keep-tones): a mission's tones
// kept as tones, raised by the margin, over a random background tailored for
// the rest. What the tones are and what the background must reach at each
// natural frequency so that the two together meet the requirement, judged as
// kolmaren-compare judges a test file of one sine-on-random phase.
#pragma once

#include <vector>

#include "judge/requirement.h"
#include "results/response_spectra.h"
#include "spectrum/tonal_response.h"

namespace kolmaren::judge {

// The test's tones are written with this many significant digits, each
// amplitude rounded up to them, so that no written tone falls below the
// margin it was raised by.
inline constexpr int TONE_DIGITS = 5;

// The test's tones: each of the mission's times the margin's amplitude
// factor 10^(margin / 20), rounded up to TONE_DIGITS significant digits.
// The life factor is left to the background: a tone's damage grows with
// its time, not with a level a lab would recognise as the mission's.
std::vector<spectrum::Tone> test_tones(const std::vector<spectrum::Tone>& mission_tones, const Requirement& requirement);

// What the background of a sine-on-random test of `tones` over
// `test_seconds` must reach, at the field's Q and rows: at each judged row
// the least background response R for which the tones and the background
// together (spectrum::sine_on_random_row: the Rice envelope's damage, the
// tones' responses plus the background's most probable largest peak) reach
// the field's fatigue values, response and extreme response as the
// requirement raises them. required_r2 is R^2, required_response R and
// required_fatigue the background's own fatigue value at R (what its
// kolmaren run prints, 0 where R is 0: the tones alone cover the row);
// judged and driver are `demand`'s, a row it leaves unknown stays unknown.
Demand background_demand(const results::ResponseSpectra& field, const Demand& demand,
                         const std::vector<spectrum::Tone>& tones, double test_seconds, const Requirement& requirement);

}  // namespace kolmaren::judge
