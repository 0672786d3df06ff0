// kolmaren-compare's command line.
#pragma once

#include <optional>
#include <string>

#include "compare/margins.h"
#include "compare/run.h"
#include "spectrum/units.h"

namespace kolmaren::compare {

struct Options {
  std::string field_dir;
  std::string test_dir;
  std::string mission_file;  // --mission: the field is a mission's phases, not a run
  std::string phases_csv;    // --phases-csv: each phase's share at every row; empty: none
  std::string test_file;     // --test: the test is a file of phases (a mission file's form), not a run
  Requirement requirement;
  std::optional<double> field_duration;  // s
  std::optional<double> field_kurtosis;  // --field-kurtosis K: the field run's random vibration non-Gaussian
  std::optional<double> test_duration;
  std::optional<double> q;  // settles Q where the files leave it open
  SpectraChoice spectra;    // --exponents, --as-printed
  std::string csv_file;  // empty: no CSV
  std::string report_file;  // --report FILE.html; empty: none
  std::string command_line;  // as typed, for the report
  std::string drawing;   // base name of NAME.svg and NAME.png; empty: none
  // --units: what the summary, CSV, pictures and report show values in; the
  // runs' files are read in G and inch whatever it says.
  spectrum::UnitSystem units = spectrum::UnitSystem::g_inch;
  std::string shaker_file;  // --shaker: a laboratory's shaker, its ratings against the test's PSD
  double payload_kg = 0.0;  // --payload: item and fixture on its armature
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  std::optional<Options> options;
  std::string error;  // what is wrong with the command line
};

ParsedOptions parse_options(int argc, const char* const* argv);

}  // namespace kolmaren::compare
