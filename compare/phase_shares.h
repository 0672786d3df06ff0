// What each phase of a mission gives to the requirement a test is judged
// against: its share of the summed damage of each exponent, and the phase
// whose extreme response the envelope takes. kolmaren-compare --mission
// shows them where the margins are smallest and writes them for every row.
#pragma once

#include <string>
#include <vector>

#include "mission/mission_spectra.h"
#include "spectrum/units.h"

namespace kolmaren::compare {

// One line per row asked for: the phases' shares of the damage of one
// exponent at that natural frequency, largest first, e.g.
//   "fatigue b=4 at 95.14 Hz: take-off 61.9 %, landing 30.3 %, cruise 7.8 %".
std::string damage_shares_line(const mission::MissionSpectra& mission, std::size_t fatigue, std::size_t row);

// "extreme response at 36.68 Hz: landing (its whole exposure, 300 s)".
std::string enveloping_phase_line(const mission::MissionSpectra& mission, std::size_t row);

// Every phase at every row: fn_hz, phase, response_grms, extreme_g (the
// phase's extreme response over its whole exposure) and one
// damage_share_bX column per exponent, the share from 0 to 1 of the
// mission's damage of that exponent.
// The natural frequencies are written as `fn_text` gives them (as the
// test's vrs.txt prints them, like the table's CSV).
// In SI the columns are response_m_per_s2_rms and extreme_m_per_s2.
std::string phase_shares_csv(const mission::MissionSpectra& mission, const std::vector<std::string>& fn_text,
                             spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

}  // namespace kolmaren::compare
