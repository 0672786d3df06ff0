// The tones of a mission enveloped over its phases: every frequency a dwell
// or sine-on-random phase holds a tone at, with the largest amplitude any
// phase gives it there. What a sine-on-random test keeps as tones
// (kolmaren-tailor --keep-tones).
#pragma once

#include <vector>

#include "mission/mission_file.h"
#include "spectrum/tonal_response.h"

namespace kolmaren::mission {

// Ascending in frequency, each frequency once; empty where no phase has a
// tone. A sweep's band is no tone (it passes each frequency for moments),
// nor is a tone over a band (it dwells at no one frequency): both are left
// to the random background.
std::vector<spectrum::Tone> enveloped_tones(const std::vector<Phase>& phases);

}  // namespace kolmaren::mission
