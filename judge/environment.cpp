#include "judge/environment.h"

#include <algorithm>

#include "mission/mission_spectra.h"
#include "mission/statistic.h"

namespace kolmaren::judge {

results::ResponseSpectra envelope(const std::vector<results::ResponseSpectra>& measurements, std::string origin) {
  const mission::Statistic largest;  // "max"
  results::ResponseSpectra combined = mission::combine_measurements(measurements, largest, 0.0);
  for (const results::ResponseSpectra& measured : measurements) {
    combined.duration_s = std::max(combined.duration_s, measured.duration_s);
  }
  combined.origin = std::move(origin);
  return combined;
}

}  // namespace kolmaren::judge
