// A kolmaren run directory, read whole or refused: the one loader every
// companion reads a run through.
//
// Every file a companion uses is checked before anything is judged: each
// line read, each value finite and possible, the files agreeing with one
// another to their printed digits (a.psd with vrs.in and the input table of
// vrs.out, vrs.txt with tsvrs.txt and the response table of vrs.out, every
// fatigue file with vrs.txt at one duration). A file that fails is named with
// its line and the run is refused. A fatigue file named for a Q the damping
// rules out is another run's and is left out with a note; whole, consistent
// fatigue files of two durations (unless one is given), two Qs or one
// exponent twice make the run ambiguous, and it is refused naming both.
// Nothing depends on file times. Q and the duration are inferred here, once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "results/file_names.h"
#include "results/record_confidence.h"
#include "results/response_spectra.h"
#include "results/run_values.h"
#include "results/vrs_out.h"
#include "spectrum/exact_response.h"

namespace kolmaren::results {

inline constexpr int RUN_LOADED = 0;
inline constexpr int RUN_REFUSED = 2;

struct LoadOptions {
  // Settles Q within the range the files allow (refused when they rule it
  // out); `q_option` names it in messages.
  std::optional<double> q;
  std::string q_option = "--q";
  // Replaces the duration inferred from the fatigue files; printed fatigue
  // values are scaled to it.
  std::optional<double> duration_s;
  std::string duration_option = "--duration";
  // Refuse a run whose files leave Q open by more than one and no `q` is
  // given; without it such a run has no q_value.
  bool q_required = true;
  // A kolmaren-record folder's rows past its reach from its Welch PSD
  // (load_record_directory), for judging; without, its measured rows alone.
  bool record_psd_rows = true;
};

// A fatigue spectrum file of the run.
struct RunFatigue {
  std::string file_name;       // e.g. random_Q10_b4.txt
  FatigueName name;            // what the name says
  std::vector<double> values;  // per row of vrs.txt, as printed
  DurationFit fit;             // consistent: the duration it was written for
};

struct RunDirectory {
  std::string directory;  // as typed
  std::vector<double> fn_hz;
  std::vector<std::string> fn_text;  // as vrs.txt prints them
  std::vector<int> fn_line;          // vrs.txt's line of each row
  std::vector<double> response_grms;             // vrs.txt
  std::vector<double> three_sigma_grms;          // tsvrs.txt
  std::vector<double> relative_displacement_in;  // rd_vrs.txt
  std::vector<spectrum::PsdBreakpoint> psd;      // a.psd
  std::string psd_problem;  // why no exact response can be taken of a.psd; empty when one can
  VrsOut report;            // vrs.out
  double overall_grms = 0.0;
  std::vector<RunFatigue> fatigue;  // one per exponent, ascending
  RunQ q;                           // what the files allow
  std::optional<double> q_value;    // the Q used: given, or the files' own
  std::string q_source;             // "from the files", "given with --q"
  std::optional<double> duration_s;  // given, or inferred from the fatigue files
  std::string duration_source;
  std::vector<std::string> notes;  // files left out and why, for standard error
  // A kolmaren-record channel folder: its measured spectra, judged as they
  // stand by printed_spectra and exact_run_spectra alike (the fields above
  // hold the same rows; fatigue names record_spectra.txt).
  std::optional<ResponseSpectra> measured;
  // Its measured values' intervals (confidence.txt), where the folder has
  // them: folders of older runs do not.
  std::optional<RecordConfidence> confidence;

  // A file of the run as messages name it: "runs/field/vrs.txt".
  std::string label(const std::string& file) const;
  const RunFatigue* fatigue_for(double exponent) const;
};

struct LoadedRunDirectory {
  std::optional<RunDirectory> run;
  std::string error;               // why the run is refused, naming file and line
  std::vector<std::string> notes;  // files left out (also in run->notes)
  int status = RUN_REFUSED;        // RUN_LOADED or RUN_REFUSED
};

LoadedRunDirectory load_run_directory(const std::filesystem::path& directory, const LoadOptions& options);

// The files in a run directory (or a kolmaren-record channel folder) that
// make the run: those a program reading it takes as input, and which no
// output of that program may replace.
std::vector<std::filesystem::path> run_input_files(const std::filesystem::path& directory);

// The spectra as the run's files print them, fatigue values scaled to the
// run's duration where it was given.
ResponseSpectra printed_spectra(const RunDirectory& run);

// The spectra computed exactly from the run's a.psd, Q and duration, for
// these exponents; or why they cannot be (a PSD the engine cannot take, Q
// open or outside the engine's range, no duration).
struct ExactRunSpectra {
  std::optional<ResponseSpectra> spectra;
  std::string error;
};

ExactRunSpectra exact_run_spectra(const RunDirectory& run, const std::vector<double>& exponents);

// "4" or "6.4": an exponent as messages and column heads write it.
std::string exponent_text(double exponent);

}  // namespace kolmaren::results
