/*
 * Gathers a run directory's fatigue spectrum files and keeps those that belong to the run.
 * Matching names are taken in sorted order. Each file is read whole and checked: the Q in its name
 * must fit vrs.out's damping, and its rows must fit vrs.txt at some duration. A file that fails is
 * left out with a note rather than refusing the run, and only an unreadable directory sets error.
 * The files that pass are then filtered by write time, first by duration and then down to one per
 * exponent.
 */
#include "results/run_fatigue.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <system_error>

#include "results/text.h"

namespace kolmaren::results {
namespace {

namespace fs = std::filesystem;

// %g prints the shortest form, so 600 gives "600 s" and 0.5 gives "0.5 s".
std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// Iteration stops at the first error, but the names found before it are still returned, with error
// naming the directory; sorting makes the order independent of how the directory lists its
// entries.
std::vector<std::string> fatigue_names(const fs::path& directory, std::string& error) {
  std::vector<std::string> names;
  std::error_code failure;
  for (fs::directory_iterator it(directory, failure), end; !failure && it != end; it.increment(failure)) {
    const std::string name = it->path().filename().string();
    if (matches_fatigue_pattern(name)) names.push_back(name);
  }
  if (failure) error = directory.string() + ": cannot read the directory: " + failure.message();
  std::sort(names.begin(), names.end());
  return names;
}

// Why a file whose rows were read is not the run's; empty when it is.
std::string not_the_runs(const FatigueName& name, const TwoColumns& vrs, const TwoColumns& rows,
                         const ReportField& damping, DurationFit& fit) {
  // The named Q must lie within what the damping allows; the message gives the range the damping
  // allows when no Q is given.
  if (!derive_q(damping, name.q_value).bounded) {
    return "named for Q " + name.q + " while vrs.out's damping " + damping.text + " gives Q " +
           q_description(derive_q(damping, std::nullopt));
  }
  // fit is filled only once Q passes, and callers read it only when the result is empty.
  fit = infer_duration(vrs, rows, name.exponent_value);
  if (fit.outcome == DurationFit::Outcome::inconsistent || fit.outcome == DurationFit::Outcome::mismatch) {
    return fit.note;
  }
  return {};
}

// Files that fit vrs.txt row by row but were written with another duration
// than the newest one come from an earlier run of the same spectrum.
void keep_newest_duration(RunFatigueFiles& run,
                          std::string (*label)(const fs::path&, const std::string&), const fs::path& directory) {
  // Ties in write time go to the first file in sorted name order, since max_element returns the
  // first largest.
  const auto newest = std::max_element(run.files.begin(), run.files.end(),
                                       [](const RunFatigueFile& a, const RunFatigueFile& b) {
                                         return a.written < b.written;
                                       });
  if (newest == run.files.end() || newest->fit.outcome != DurationFit::Outcome::consistent) return;
  // Copied because erase_if moves elements, which would invalidate newest.
  const DurationFit reference = newest->fit;
  const std::string reference_name = newest->file_name;
  std::erase_if(run.files, [&](const RunFatigueFile& file) {
    const DurationFit& fit = file.fit;
    if (fit.outcome != DurationFit::Outcome::consistent) return false;
    // Ranges that overlap are kept: a reference of 590–610 keeps a file fitting 600–620 but drops
    // one fitting 1190–1210. The newest file always overlaps itself.
    if (fit.low <= reference.high && reference.low <= fit.high) return false;
    run.notes.push_back(label(directory, file.file_name) + ": written for " + seconds_text(fit.seconds) +
                        " where the newer " + reference_name + " was written for " +
                        seconds_text(reference.seconds) + ": from an earlier run; left out");
    return true;
  });
}

// One file per exponent: where two remain, the newer one.
void keep_newest_per_exponent(RunFatigueFiles& run) {
  std::map<double, RunFatigueFile> by_exponent;
  for (RunFatigueFile& file : run.files) {
    // On equal write times, the file seen first in sorted name order stays.
    auto [it, fresh] = by_exponent.try_emplace(file.name.exponent_value, file);
    if (!fresh && file.written > it->second.written) it->second = std::move(file);
  }
  // std::map iterates keys in ascending order, which gives the ascending exponent order the run
  // expects.
  run.files.clear();
  for (auto& [exponent, file] : by_exponent) run.files.push_back(std::move(file));
}

}  // namespace

RunFatigueFiles run_fatigue_files(const fs::path& directory, const TwoColumns& vrs, const ReportField& damping,
                                  std::string (*label)(const fs::path&, const std::string&)) {
  RunFatigueFiles run;
  // Without a single read vrs.txt row, no file can be matched, so each one found is noted and left
  // out.
  const bool vrs_has_rows = std::any_of(vrs.lines.begin(), vrs.lines.end(),
                                        [](const ColumnLine& line) { return line.read; });
  for (const std::string& file : fatigue_names(directory, run.error)) {
    const std::string name_in_messages = label(directory, file);
    if (!vrs_has_rows) {
      run.notes.push_back(name_in_messages + ": vrs.txt has no rows to tell whether it is this run's; left out");
      continue;
    }
    const std::optional<FatigueName> name = parse_fatigue_file_name(file);
    if (!name || !fatigue_constant(name->exponent_value)) {
      run.notes.push_back(name_in_messages + ": no Q and fatigue exponent of kolmaren's in the name; left out");
      continue;
    }
    TwoColumnFile read = read_two_columns(directory / file, name_in_messages);
    if (!read.columns) {
      run.notes.push_back(read.message + "; left out");
      continue;
    }
    // One unreadable line leaves out the whole file, naming the first such line.
    if (const ColumnLine* bad = first_unread_line(*read.columns)) {
      run.notes.push_back(at_line(name_in_messages, bad->line) + bad->fault + "; left out");
      continue;
    }
    DurationFit fit;
    if (const std::string why = not_the_runs(*name, vrs, *read.columns, damping, fit); !why.empty()) {
      run.notes.push_back(name_in_messages + ": " + why + ": from another run; left out");
      continue;
    }
    // On failure, last_write_time returns file_time_type::min(), so such a file loses every
    // newer-than comparison.
    std::error_code ignored;
    run.files.push_back({file, *name, std::move(*read.columns), std::move(fit),
                         fs::last_write_time(directory / file, ignored)});
  }
  keep_newest_duration(run, label, directory);
  keep_newest_per_exponent(run);
  return run;
}

// The Q named by the first kept file, which has the lowest exponent; nullopt when no file was
// kept.
std::optional<long> named_q_whole(const RunFatigueFiles& files) {
  if (files.files.empty()) return std::nullopt;
  return files.files.front().name.q_value;
}

}  // namespace kolmaren::results
