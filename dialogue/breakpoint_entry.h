// Taking the input PSD in, from the keyboard or from a file, and the
// warnings about the breakpoints taken.
#pragma once

#include <cstdio>
#include <string>

#include "dialogue/answers.h"
#include "dialogue/console.h"
#include "spectrum/analysis.h"

namespace kolmaren {

// Reads "%lf %lf" pairs from source into the table from index 0: pairs with
// a frequency at or below FREQ_FLOOR_HZ are skipped, reading ends at the end,
// at the first item that is not a number or at MAX_POINTS pairs. A frequency
// without its level takes the level read before it. Returns the pairs stored.
int read_breakpoint_pairs(CharSource& source, BreakpointTable& table);

// How the reading of a breakpoint file went, beyond the pairs it stored.
struct PairReading {
  int stored = 0;
  // An item that is not a number ended the reading: where, and what stood
  // before it.
  bool stopped = false;
  int stop_line = 0;
  std::string stop_item;          // the whole item
  size_t stop_offset = 0;         // the part of it already read as a number
  bool stop_after_level = false;  // that part was read as a level
  int numbers_before_on_line = 0; // numbers read on the stop line before it
  bool stop_at_level = false;     // the item stood where a level belonged
  double levelless_freq = 0.0;    // the frequency left without its level
  double carried_level = 0.0;     // the level it took from the pair before
  // The file ended after a frequency: it took the level before it.
  bool level_missing_at_end = false;
  int end_line = 0;
  // Pairs after the MAX_POINTS kept, counted up to UNREAD_COUNT_LIMIT.
  long unread_pairs = 0;
  int first_unread_line = 0;
  // The first line holding three numbers: a third column shifts the pairs.
  int three_number_line = 0;
  // The reading ended in a run of more blanks than Scanner::BLANK_RUN_LIMIT,
  // on this line; 0 when it did not.
  int blanks_cut_line = 0;
  // Pairs left out for a frequency at or below FREQ_FLOOR_HZ (0 Hz, a
  // negative frequency, not a number): the first one's line and frequency.
  long skipped_pairs = 0;
  int first_skipped_line = 0;
  double first_skipped_freq = 0.0;
};

// Pairs after the kept ones are counted, not stored; an endless source
// must still end.
inline constexpr long UNREAD_COUNT_LIMIT = 1000000;

// The same reading, also telling how it went.
int read_breakpoint_pairs(CharSource& source, BreakpointTable& table, PairReading& reading);

// Outcome of one breakpoint entry.
enum class Entry {
  taken,        // breakpoints stored (possibly none): the analysis can run
  cannot_open,  // the input file could not be opened: ask again
  input_ended,  // the answers ended before any breakpoint could be asked for
};

// Asks the count and the pairs; `stored` is the pairs stored (at most
// MAX_POINTS).
Entry enter_breakpoints_keyboard(Console& console, BreakpointTable& table, int& stored,
                                 Answers& answers);

// The instructions file entry shows before it asks for the file name.
void print_file_entry_instructions(Console& console);

// Opens a breakpoint file for reading ("rb"). Only a regular file is read:
// a folder, a FIFO or a device counts as a file that cannot be opened, and
// is refused without waiting for a writer. On failure nullptr, and `why` is
// the reason ("No such file or directory", "it is a FIFO, not a regular
// file").
std::FILE* open_breakpoint_file(const std::string& name, std::string& why);

// Reads the pairs of an opened breakpoint file into the table from index 0
// and closes it; what the reading left unused is named in the log, with the
// file's `name` as the user gave it. Returns the pairs stored.
int read_breakpoint_file(std::FILE* file, const std::string& name, BreakpointTable& table,
                         ProblemLog& log);

// Asks for a file name and reads its pairs; `stored` is the count and
// `name` the file named. A file that cannot be opened, or is not read to its
// end, is named in the log.
Entry enter_breakpoints_file(Console& console, BreakpointTable& table, int& stored,
                             Answers& answers, std::string& name);

// Warns about descending or negative values; the run goes on with them.
void warn_about_breakpoints(Console& console, const BreakpointTable& table);

}  // namespace kolmaren
