// kolmaren-tailor --mission FILE: a test profile that covers a mission, the
// damage of its phases summed for every exponent and their response and
// extreme response enveloped, at the margin and life factor asked for; the
// summary names the phase and the requirement that drive each part of the
// band.
#pragma once

#include "tailor/options.h"
#include "tailor/tailor_run.h"

namespace kolmaren::tailor {

TailorOutcome run_mission_tailor(const Options& options);

}  // namespace kolmaren::tailor
