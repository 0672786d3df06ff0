/*
 * Builds the files and text of a --keep-tones run. tones_test_text writes test.toml from the
 * environment's Q, exponents and band and the options' mission file, margin, life factor and
 * duration. tones_test_spectra reads that file back through the mission reader, so the spectra
 * come from the text as written. kept_tones_lines gives the summary of the tones kept.
 * tones_test_spectra needs the file already written from tones_test_text's text, and both text
 * functions dereference options.duration_s, so a duration must be set first.
 */
#include "tailor/kept_tones.h"

#include <cmath>

#include "cli/formatted.h"
#include "cli/human.h"
#include "cli/messages.h"
#include "judge/tone_background.h"
#include "mission/environments.h"
#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "spectrum/decibels.h"
#include "tailor/test_run.h"

namespace kolmaren::tailor {
namespace {

using cli::formatted;

// A tone's amplitude as test.toml writes it: the digits it was rounded up to.
std::string amplitude_text(double amplitude_g) { return formatted("%.*g", judge::TONE_DIGITS, amplitude_g); }

// Each sine tone of peak amplitude A adds A²/2 to the mean square, so tones of 2 G and 2 G peak
// give sqrt(2 + 2) = 2 GRMS.
double tones_grms(const std::vector<spectrum::Tone>& tones) {
  double square = 0.0;
  for (const spectrum::Tone& tone : tones) square += tone.amplitude_g * tone.amplitude_g / 2.0;
  return std::sqrt(square);
}

}  // namespace

std::string tones_test_text(const TailorEnvironment& e, const std::vector<spectrum::Tone>& tones, const Options& options,
                            const std::filesystem::path& file) {
  std::string text = formatted(
      "# kolmaren-tailor --keep-tones: a sine-on-random test for the mission %s:\n"
      "# its tones enveloped over its phases, each times %.6g for the margin of %+g dB, kept as tones over the\n"
      "# random background %s tailored for the rest. kolmaren-compare judges it with\n"
      "#   kolmaren-compare --mission %s --test %s --band %g:%g --margin %g --life-factor %g\n",
      cli::printable(options.mission_file).c_str(), spectrum::amplitude_factor(options.margin_db), options.margin_db,
      BREAKPOINT_FILE, cli::printable(options.mission_file).c_str(), cli::printable(file.string()).c_str(), e.band_lo_hz, e.band_hi_hz,
      options.margin_db, options.life_factor);
  text += formatted("q = %.15g\n", e.q);
  std::string exponents;
  // Joined with ", " and nothing before the first; no exponents writes "exponents = []".
  for (const double b : e.exponents) exponents += (exponents.empty() ? "" : ", ") + formatted("%.15g", b);
  text += "exponents = [" + exponents + "]\n\n[[phase]]\nname = \"sine-on-random test\"\n";
  text += formatted("psd = \"%s\"\n", BREAKPOINT_FILE);
  std::string sine;
  for (const spectrum::Tone& tone : tones) {
    // The frequency keeps 15 significant digits, but the amplitude goes through amplitude_text, so
    // test.toml and the spectra read back from it use the rounded amplitude.
    sine += (sine.empty() ? "" : ", ") + formatted("[%.15g, %s]", tone.freq_hz, amplitude_text(tone.amplitude_g).c_str());
  }
  text += "sine = [" + sine + "]\n";
  return text + formatted("duration = %.15g\n", *options.duration_s);
}

Expected<results::ResponseSpectra> tones_test_spectra(const TailorEnvironment& e, const std::filesystem::path& file) {
  const mission::MissionRead read = mission::read_mission_file(file);
  // Either failure in reading the file back is returned with the same prefix, so the message says
  // the written file itself is at fault.
  if (!read.mission) return unexpected("the test file written cannot be read back: " + read.error);
  const mission::LoadedEnvironments environments = mission::load_environments(*read.mission);
  if (!environments.error.empty()) return unexpected("the test file written cannot be read back: " + environments.error);
  // Evaluated at the environment's own rows (e.spectra.fn_hz), so the result lines up row by row
  // with the tailored spectra; `total` sums the file's one phase.
  return mission::mission_spectra(environments.phases, read.mission->q, e.exponents, e.spectra.fn_hz, file.string()).total;
}

std::string kept_tones_lines(const TailorEnvironment& e, const std::vector<spectrum::Tone>& tones,
                             const Options& options, double background_grms) {
  std::string text = formatted(" Tones kept, the mission's enveloped over its phases times %.4g (%+g dB), for %s:\n",
                               spectrum::amplitude_factor(options.margin_db), options.margin_db,
                               cli::human_duration(*options.duration_s).c_str());
  // Tones are paired with the mission's by index, and the loop stops at the shorter list.
  for (std::size_t i = 0; i < tones.size() && i < e.tones.size(); ++i) {
    text += formatted("   %10g Hz   %s G peak (the mission's %g G)\n", tones[i].freq_hz,
                      amplitude_text(tones[i].amplitude_g).c_str(), e.tones[i].amplitude_g);
  }
  const double grms = tones_grms(tones);
  // Tones and background add as a root sum of squares: 1.0 and 2.0 GRMS give hypot = 2.236 GRMS
  // together.
  text += formatted(" The tones %.3f GRMS, the background %.3f GRMS, together %.3f GRMS\n", grms, background_grms,
                    std::hypot(grms, background_grms));
  return text;
}

}  // namespace kolmaren::tailor
