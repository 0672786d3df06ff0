/*
 * Merges the tones of all phases into one list, one entry per frequency, and returns it sorted by
 * frequency.
 */
#include "mission/tone_envelope.h"

#include <algorithm>

namespace kolmaren::mission {

std::vector<spectrum::Tone> enveloped_tones(const std::vector<Phase>& phases) {
  std::vector<spectrum::Tone> envelope;
  for (const Phase& phase : phases) {
    for (const spectrum::Tone& tone : phase.tones) {
      // Frequencies match only when exactly equal, so 100.0 and 100.0001 Hz stay two tones.
      const auto same = std::find_if(envelope.begin(), envelope.end(),
                                     [&](const spectrum::Tone& kept) { return kept.freq_hz == tone.freq_hz; });
      if (same == envelope.end()) {
        envelope.push_back(tone);
      } else {
        // For example, 0.5 g in one phase and then 2 g at the same frequency keep 2 g. Only the
        // amplitude is updated, so any other field stays as the first phase gave it.
        same->amplitude_g = std::max(same->amplitude_g, tone.amplitude_g);
      }
    }
  }
  std::sort(envelope.begin(), envelope.end(),
            [](const spectrum::Tone& a, const spectrum::Tone& b) { return a.freq_hz < b.freq_hz; });
  return envelope;
}

}  // namespace kolmaren::mission
