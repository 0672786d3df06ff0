// vrs.txt against the exact response: the deviation per natural frequency
// and the natural-frequency ranges where it passes a given size.
#pragma once

#include <string>
#include <vector>

#include "spectrum/exact_response.h"

namespace kolmaren::accuracy {

using spectrum::LogLogPsd;

struct ResponseRow {
  double fn_hz;
  double response;  // GRMS, as vrs.txt holds it
};

struct Deviation {
  double fn_hz;
  double response;  // GRMS, vrs.txt
  double exact;     // GRMS
  double percent;   // (response - exact) / exact, in per cent
};

std::vector<Deviation> deviations(const LogLogPsd& psd, double zeta,
                                  const std::vector<ResponseRow>& rows);

// A stretch of consecutive sweep rows, from the first natural frequency of
// the stretch to its last.
struct FnRange {
  double from_hz;
  double to_hz;
};

// The stretches of consecutive rows that are marked; fn and marked are
// parallel.
std::vector<FnRange> marked_ranges(const std::vector<double>& fn_hz, const std::vector<bool>& marked);

// The stretches of rows whose deviation is larger than `percent` either way.
std::vector<FnRange> ranges_beyond(const std::vector<Deviation>& rows, double percent);

// "5-23.1, 1974-2032 Hz" style text of ranges, or "none".
std::string ranges_text(const std::vector<FnRange>& ranges);

}  // namespace kolmaren::accuracy
