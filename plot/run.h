// Everything one run directory holds for the page, read with complaints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/report.h"
#include "plot/series.h"
#include "results/file_names.h"
#include "results/run_values.h"
#include "spectrum/units.h"

namespace kolmaren::plot {

using results::FatigueName;

struct FatigueCurve {
  std::string file_name;
  FatigueName name;
  Series series;
};

struct Run {
  std::string label;      // the directory as legends and the title name it
  Series psd;             // a.psd
  Series response;        // vrs.txt
  Series three_sigma;     // tsvrs.txt
  Series displacement;    // rd_vrs.txt
  std::vector<FatigueCurve> fatigue;  // the run's own files, 4 before 6.4
  RunReport report;                   // vrs.out
  results::RunQ q;                    // from the damping line and the fatigue file names
  std::optional<double> duration_s;   // implied by the fatigue files
  std::vector<std::string> messages;  // about the directory and its fatigue files
  bool refused = false;  // the loader refused the run: nothing of it is drawn
  // A kolmaren-record channel folder: its spectra measured in the record (no
  // 1 Hz grid sum to doubt), its PSD a Welch estimate, a level every few hertz.
  bool measured = false;
  // What the values are in: G and inch as read, or what in_units made them.
  spectrum::UnitSystem units = spectrum::UnitSystem::g_inch;
};

// The run with every value in `units`: the PSD times the acceleration
// factor squared, responses times it, displacements in mm, fatigue values
// times it to the power b, the overall acceleration to four digits.
Run in_units(Run run, spectrum::UnitSystem units);

// The name a directory argument goes by: as typed, but "." or ".." become
// the directory's own name, which is what tells two runs apart.
std::string directory_label(const std::string& directory);

// The run through the one run-directory loader: read whole, or refused with
// the file and line named (and then nothing of it drawn).
Run load_run(const std::string& directory);

// Every message of the run in file order, ready for stderr.
std::vector<std::string> run_messages(const Run& run);

bool has_points(const Run& run);

// The run's Q as every panel shows it ("Q = 10", "Q = 93"), derived once;
// nullopt when neither the damping line nor a fatigue file name gives it.
std::optional<std::string> q_text(const Run& run);

// Q as a number for the accuracy shading; nullopt when it is not known to
// within one.
std::optional<double> q_figure(const Run& run);

// The PSD's first and last breakpoint frequencies (a.psd), when it has two.
struct Band {
  double first_hz;
  double last_hz;
};
std::optional<Band> psd_band(const Run& run);

}  // namespace kolmaren::plot
