// kolmaren-tailor --keep-tones: a sine-on-random test for a mission with
// tones. The mission's tones, enveloped over its phases and raised by the
// margin, are kept as tones; the profile tailored is the random background
// under them (judge::background_demand), written as the test's kolmaren run
// as any profile is. Beside it goes test.toml, the test in the test-file
// form kolmaren-compare --test reads: one sine-on-random phase of the
// background's PSD and the tones for the test's duration.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/expected.h"
#include "results/response_spectra.h"
#include "spectrum/tonal_response.h"
#include "tailor/environment.h"
#include "tailor/options.h"

namespace kolmaren::tailor {

// The file written in the test's run directory, beside its breakpoint file.
inline constexpr const char* TONES_TEST_FILE = "test.toml";

// test.toml's text: the mission's Q and the exponents judged, one phase of
// the breakpoint file, the tones and the duration; a comment says what it is
// and how kolmaren-compare judges it, `file` named as written.
std::string tones_test_text(const TailorEnvironment& e, const std::vector<spectrum::Tone>& tones, const Options& options,
                            const std::filesystem::path& file);

// The written test file's spectra at the environment's rows, as
// kolmaren-compare --test computes them from it.
Expected<results::ResponseSpectra> tones_test_spectra(const TailorEnvironment& e, const std::filesystem::path& file);

// The summary's lines on the tones kept: each with the mission's amplitude
// it was raised from, and their RMS beside the background's.
std::string kept_tones_lines(const TailorEnvironment& e, const std::vector<spectrum::Tone>& tones,
                             const Options& options, double background_grms);

}  // namespace kolmaren::tailor
