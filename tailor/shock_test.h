// kolmaren-tailor --shock-test SHAPE: the classical pulse of least peak
// whose shock response spectrum covers a mission's shocks (their SRS
// enveloped, raised by the margin) at every natural frequency in the band,
// and the count of such shocks that does the shock phases' damage times the
// life factor, written as DIR/shock.toml (a test file kolmaren-compare
// --test takes) with what a drop table or shaker must deliver.
#pragma once

#include <string>

#include "tailor/options.h"

namespace kolmaren::tailor {

struct ShockTestOutcome {
  int status = 0;       // EXIT_MET, or EXIT_CANNOT with `error`
  std::string summary;  // for standard output
  std::string notes;    // for standard error
  std::string error;
};

// The name of the file written in the output directory.
inline constexpr const char* SHOCK_TEST_FILE = "shock.toml";

ShockTestOutcome tailor_shock_test(const Options& options);

}  // namespace kolmaren::tailor
