// One run of kolmaren-tailor: the fields read and checked, the requirement,
// the test profile, the test's run directory and the summary.
#pragma once

#include <string>

#include "tailor/options.h"

namespace kolmaren::tailor {

inline constexpr int EXIT_MET = 0;
inline constexpr int EXIT_PARTLY = 1;  // met, but an exponent asked for was not judged
inline constexpr int EXIT_CANNOT = 2;  // no test profile: wrong input, or none can meet

struct TailorOutcome {
  int status = EXIT_CANNOT;
  std::string summary;  // for standard output
  std::string error;    // the reason, when status is EXIT_CANNOT

  std::string notes;    // remarks for standard error (files left out)
};

TailorOutcome run_tailor(const Options& options);

}  // namespace kolmaren::tailor
