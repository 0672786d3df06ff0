// Tones that move through narrow bands: a blade-pass frequency that wanders
// with the engine's speed, given as { from, to, amplitude } beside fixed
// tones. Quasi-stationary: the band tones of a phase move together, each
// spending equal time per hertz of its band (a slow linear sweep to and
// fro), slowly enough against the response for it to be the steady one at
// every moment. A row's values are then those of the fixed tones with the
// band tones at each position of their bands, averaged over the positions:
//   - the fatigue values, and the mean squares of the response and the
//     relative displacement, averaged (the integral over the band divided by
//     its width), each position's fatigue as the fixed form gives it (a
//     dwell's tones added, sine-on-random's Rice envelope);
//   - the extreme response the largest over the positions.
// The integral is adaptive Simpson in the band position, cut where a band
// tone passes fn (1 +- k zeta), to a relative 1e-9 per piece.
#pragma once

#include <functional>
#include <vector>

#include "spectrum/tonal_response.h"

namespace kolmaren::spectrum {

struct BandTone {
  double from_hz;
  double to_hz;  // above from_hz
  double amplitude_g;  // G peak, the same across the band

  // The tone at position u of the band, 0 at from_hz, 1 at to_hz.
  Tone at(double u) const { return {from_hz + u * (to_hz - from_hz), amplitude_g}; }
};

// The row for the tones at one position: dwell_row or sine_on_random_row
// with everything but the tones fixed.
using RowOfTones = std::function<TonalRow(const std::vector<Tone>&)>;

// The fixed tones and the band tones averaged over the bands as above; with
// no band tone, row_of(tones) itself.
TonalRow banded_row(const RowOfTones& row_of, const std::vector<Tone>& tones, const std::vector<BandTone>& bands,
                    double fn_hz, double zeta);

}  // namespace kolmaren::spectrum
