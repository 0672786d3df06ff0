// The field environments: kolmaren run directories read through the one
// run-directory loader of the results library (whole, or refused with the
// file and line named), their response spectra computed exactly from each
// field's a.psd, Q and duration or, with --as-printed, as the files print
// them; and the checks that they can be tailored together.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/run_directory.h"
#include "results/run_values.h"

namespace kolmaren::tailor {

struct FieldFatigue {
  int fatigue_choice = 1;      // kolmaren's menu answer: 1 for 4.0, any other for 6.4
  double exponent = 4.0;
  std::string source;          // "exact", "measured" (a record) or the fatigue file's name
  std::vector<double> values;  // per row of vrs.txt, for the field's duration
};

struct FieldRun {
  std::string directory;
  std::vector<double> fn;            // natural frequencies of vrs.txt, Hz
  std::vector<std::string> fn_text;  // as printed
  std::vector<double> response;      // R, GRMS
  // A record's largest response peak per row, as measured; empty for a
  // kolmaren run (its extreme response is R sqrt(2 ln(fn T))).
  std::vector<std::optional<double>> measured_peak;
  std::vector<FieldFatigue> fatigue;  // ascending exponent
  results::RunQ q;
  double duration_s = 0.0;
  std::string duration_source;       // "inferred from random_Q10_b4.txt", "given with --field-duration"
  std::vector<double> breakpoint_hz;  // a.psd
  double overall_grms = 0.0;
  std::vector<std::string> notes;    // fatigue files left out, and why
};

struct FieldSpectra {
  bool as_printed = false;
  std::optional<std::vector<double>> exponents;  // --exponents
};

struct LoadedField {
  std::optional<FieldRun> field;
  std::string error;  // why the directory cannot be used
};

// The fields' files, read whole; `options` gives --q and --field-duration.
struct LoadedFiles {
  std::vector<results::RunDirectory> runs;
  std::vector<std::string> notes;
  std::string error;
};

LoadedFiles load_field_files(const std::vector<std::string>& directories, const results::LoadOptions& options);

// The exponents judged: those asked for, else every exponent a field has a
// fatigue file for (exact spectra) or that every field has one for (as
// printed; the rest named in `gaps`).
std::vector<double> judged_exponents(const std::vector<results::RunDirectory>& runs, const FieldSpectra& choice,
                                     std::vector<std::string>& gaps);

// One field's spectra for the exponents judged.
LoadedField field_spectra(const results::RunDirectory& run, const std::vector<double>& exponents,
                          const FieldSpectra& choice);

// Why the fields cannot be tailored together (other natural frequencies in
// the rows they both hold, another Q, other fatigue exponents), or "" when
// they can.
std::string fields_mismatch(const std::vector<FieldRun>& fields);

}  // namespace kolmaren::tailor
