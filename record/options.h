// kolmaren-record's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "record/sources.h"
#include "spectrum/units.h"

namespace kolmaren::record {

struct Options {
  std::vector<std::filesystem::path> records;
  double zeta = 0;  // from --q or --damping
  double q = 0;
  std::vector<double> exponents{4.0, 6.4};
  ReadOptions read;
  std::optional<double> df_hz;
  bool maximax = false;
  bool shocks = false;  // --shocks: find shock events, write them, analyse the rest as vibration
  std::filesystem::path out_dir;
  unsigned threads = 0;  // 0: one per core
  // --units si: samples in m/s², and the console and spectra.csv in m/s²,
  // m/s and mm; the channel folder's other files stay in G and inch, as
  // every program reads them.
  spectrum::UnitSystem shown = spectrum::UnitSystem::g_inch;
  // --report FILE: the channels' report, one self-contained HTML file.
  std::filesystem::path report_file;
  std::string command_line;  // as typed, for the report
  std::string program;       // name and version, for the report
};

struct ParsedOptions {
  std::optional<Options> options;
  bool help = false, version = false;
  std::string error;  // a wrong command line
  std::vector<std::string> notes;  // old spellings used
};

ParsedOptions parse_options(int argc, char** argv);

extern const char* const USAGE;
extern const char* const HELP;

}  // namespace kolmaren::record
