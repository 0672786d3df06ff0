// Everything one run directory holds for the page, read with complaints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/report.h"
#include "plot/series.h"
#include "results/file_names.h"

namespace kolmaren::plot {

using results::FatigueName;

struct FatigueCurve {
  std::string file_name;
  std::optional<FatigueName> name;
  Series series;
};

struct Run {
  std::string label;      // the directory as legends and the title name it
  Series psd;             // a.psd
  Series response;        // vrs.txt
  Series three_sigma;     // tsvrs.txt
  Series displacement;    // rd_vrs.txt
  std::vector<FatigueCurve> fatigue;  // by Q, then exponent
  RunReport report;                   // vrs.out
  std::vector<std::string> messages;  // about the directory itself
};

// The name a directory argument goes by: as typed, but "." or ".." become
// the directory's own name, which is what tells two runs apart.
std::string directory_label(const std::string& directory);

Run load_run(const std::string& directory);

// Every message of the run in file order, ready for stderr.
std::vector<std::string> run_messages(const Run& run);

bool has_points(const Run& run);

}  // namespace kolmaren::plot
