/*
 * Fills a BreakpointTable with frequency and level pairs, either typed at the console or read from
 * a file, and turns whatever went wrong into problem-log lines. The keyboard path asks for a
 * count, then reads that many pairs through Answers, which logs bad answers as they come. The file
 * path opens the named file and reads it through a Scanner into the table, while a PairReading
 * records where and why reading stopped and what was skipped or left over. note_file_reading then
 * logs those findings once the file is closed. warn_about_breakpoints prints console warnings
 * about a filled table.
 */
#include "dialogue/breakpoint_entry.h"

#include "output/formats.h"
#include "results/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace kolmaren {

namespace {

// Numbers read per line, to find a line of three: a third column.
class LineTally {
 public:
  // Counts one number on the current line, and the first number on a new line closes the previous
  // one. Example: a line holding 10 0.01 0.02 reaches 3, so the next line's first number records
  // it as the three-number line.
  void number_on(int line, PairReading& reading) {
    if (line != line_) {
      close_line(reading);
      line_ = line;
      count_ = 0;
    }
    ++count_;
  }
  int count_on(int line) const { return line == line_ ? count_ : 0; }
  void close_line(PairReading& reading) {
    // Only exactly three numbers count, and only the first such line is kept; a line of four
    // numbers is not reported.
    if (count_ == 3 && reading.three_number_line == 0) reading.three_number_line = line_;
  }

 private:
  int line_ = 0;
  int count_ = 0;
};

// Notes where the reading ended on an item that is not a number.
void note_stop(const Scanner& scanner, long last_item, bool last_was_level,
               const LineTally& tally, PairReading& reading) {
  if (reading.stopped) return;
  reading.stopped = true;
  reading.stop_line = scanner.item_line();
  reading.stop_item = scanner.item();
  reading.stop_offset = scanner.item_taken();
  // True when the scanner took the front of this item as the level just read. Example: with 0,01,
  // the 0 became the level and ,01 stopped the next read; stop_hint reads this as a decimal comma.
  reading.stop_after_level =
      reading.stop_offset > 0 && last_item == scanner.item_number() && last_was_level;
  // Numbers already read on the stopping line; stop_hint takes two of them before a fresh item as
  // a sign of a third column.
  reading.numbers_before_on_line = tally.count_on(scanner.item_line());
}

// Pairs after the table is full, read the same way but only counted.
void count_unread_pairs(Scanner& scanner, PairReading& reading) {
  double freq = 0.0;
  double level = 0.0;
  // Capped at UNREAD_COUNT_LIMIT so that a long file is not read to its end.
  while (reading.unread_pairs < UNREAD_COUNT_LIMIT) {
    if (scanner.scan_double(freq) != ReadResult::value) return;
    // Rewritten while no pair has been counted, so it ends as the line of the first counted pair.
    if (reading.unread_pairs == 0) reading.first_unread_line = scanner.item_line();
    scanner.scan_double(level);
    // Frequencies at or below the floor are not counted, as they would not have been stored; the
    // result of the level read is not checked.
    if (freq > FREQ_FLOOR_HZ) ++reading.unread_pairs;
  }
}

}  // namespace

int read_breakpoint_pairs(CharSource& source, BreakpointTable& table) {
  PairReading reading;
  return read_breakpoint_pairs(source, table, reading);
}

// Returns the number of pairs stored; table.n is not set here.
int read_breakpoint_pairs(CharSource& source, BreakpointTable& table, PairReading& reading) {
  Scanner scanner(source);
  LineTally tally;
  double freq = 0.0;
  double level = 0.0;  // carried over when a frequency comes without a level
  long last_item = 0;  // the item the last number came from
  bool last_was_level = false;
  int stored = 0;
  auto took_number = [&](bool is_level) {
    tally.number_on(scanner.item_line(), reading);
    last_item = scanner.item_number();
    last_was_level = is_level;
  };
  while (stored < MAX_POINTS) {
    const ReadResult freq_read = scanner.scan_double(freq);
    if (freq_read != ReadResult::value) {
      if (freq_read == ReadResult::not_a_number)
        note_stop(scanner, last_item, last_was_level, tally, reading);
      break;
    }
    took_number(false);
    const int freq_line = scanner.item_line();
    const double level_before = level;
    const ReadResult level_read = scanner.scan_double(level);
    if (level_read == ReadResult::value) {
      took_number(true);
    } else if (level_read == ReadResult::end_of_input) {
      reading.level_missing_at_end = true;
      reading.end_line = scanner.item_line();
    } else {
      note_stop(scanner, last_item, last_was_level, tally, reading);
      reading.stop_at_level = true;
    }
    // A frequency without a level still becomes a pair below; the log names level_before as the
    // level it took.
    if (level_read != ReadResult::value) {
      reading.levelless_freq = freq;
      reading.carried_level = level_before;
    }
    // Pairs at or below FREQ_FLOOR_HZ are dropped and only counted, keeping the first one's line
    // and frequency for the log.
    if (freq > FREQ_FLOOR_HZ) {
      table.freq[stored] = freq;
      table.level[stored] = level;
      ++stored;
    } else if (reading.skipped_pairs++ == 0) {
      reading.first_skipped_line = freq_line;
      reading.first_skipped_freq = freq;
    }
  }
  // Only a full table that did not stop is checked for pairs left over.
  if (stored == MAX_POINTS && !reading.stopped) count_unread_pairs(scanner, reading);
  reading.blanks_cut_line = scanner.blanks_cut_line();
  tally.close_line(reading);
  reading.stored = stored;
  return stored;
}

namespace {

// The index is zero-based: index 0 with count 4 gives "the frequency of breakpoint 1 of 4".
std::string breakpoint_part(const char* part, int index, int count) {
  return "the " + std::string(part) + " of breakpoint " + std::to_string(index + 1) +
         " of " + std::to_string(count);
}

std::string count_of(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Reads `count` pairs into the table; pairs beyond its capacity are read
// into scratch values so the answers after them stay in step. An item that
// is not a number stops the reading: every later read would meet it again.
void read_keyboard_pairs(BreakpointTable& table, int count, Answers& answers) {
  for (int i = 0; i < count; ++i) {
    double spare_freq = 0.0;
    double spare_level = 0.0;
    // Indexes at or past MAX_POINTS are read into these locals and discarded, so every typed pair
    // is still consumed in order.
    double& freq = i < MAX_POINTS ? table.freq[i] : spare_freq;
    double& level = i < MAX_POINTS ? table.level[i] : spare_level;
    const char* part = "frequency";
    ReadResult result = answers.scan_double(freq, {breakpoint_part(part, i, count)});
    if (result == ReadResult::value) {
      part = "level";
      result = answers.scan_double(level, {breakpoint_part(part, i, count)});
    }
    // part still names the half that was being read, so if input ends during a level, the message
    // names that level.
    if (result == ReadResult::end_of_input)
      answers.log().missing(breakpoint_part(part, i, count), "the values not read are 0");
    // Example: a bad item at i = 1 with count 4 lists breakpoints 3 to 4; at i = 2 it lists
    // breakpoint 4 alone.
    if (result == ReadResult::not_a_number && i + 1 < count)
      answers.also_took(
          (i + 2 == count ? "breakpoint " + std::to_string(count)
                          : "breakpoints " + std::to_string(i + 2) + " to " +
                                std::to_string(count)) +
          " (not read, left at 0)");
    // Any read without a value ends the loop, whether the input ended or an item was not a number.
    if (result != ReadResult::value) return;
  }
}

void note_count_beyond_capacity(int count, Answers& answers) {
  if (count <= MAX_POINTS) return;
  // Example: one pair more than MAX_POINTS gives "the other 1 pair is read and not used".
  answers.log().add("the number of breakpoints: only the first " + std::to_string(MAX_POINTS) + " of " +
                    std::to_string(count) + " breakpoints are kept; the other " +
                    count_of(count - MAX_POINTS, "pair is", "pairs are") +
                    " read and not used");
}

}  // namespace

Entry enter_breakpoints_keyboard(Console& console, BreakpointTable& table, int& stored,
                                 Answers& answers) {
  stored = 0;
  console << " How Many Breakpoints (minimum=2)? \n";
  int count = 0;
  const ReadResult result = answers.extract_int(count, {"the number of breakpoints"});
  // Without a count there is nothing to analyse.
  if (result == ReadResult::end_of_input) return Entry::input_ended;
  // An answer that is not a number counts as zero breakpoints, so no pairs are read and stored
  // stays 0.
  if (result != ReadResult::value) count = 0;
  // The message is printed, but entry goes on with the count as given.
  if (count < 2) console << "Input error \n";
  if (count > MAX_POINTS) console.printf(" Only the first %d breakpoints are kept. \n", MAX_POINTS);
  console << " Enter Points (free-format) ";
  console.endl();
  console << " Freq(Hz)  Level(G^2/Hz)    ";
  console.endl();
  note_count_beyond_capacity(count, answers);
  read_keyboard_pairs(table, count, answers);
  // A negative count gives 0 and a count over MAX_POINTS gives MAX_POINTS, which matches what
  // read_keyboard_pairs put into the table.
  stored = std::clamp(count, 0, MAX_POINTS);
  return Entry::taken;
}

std::FILE* open_breakpoint_file(const std::string& name, std::string& why) {
  // Opened without blocking, so that a FIFO with no writer is refused at
  // once instead of holding the run forever.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  std::string refusal;
  // The opened descriptor is checked rather than the name, so the checks apply to the file
  // actually opened; a directory or any other file that is not regular is refused with a reason in
  // why.
  if (::fstat(fd, &info) != 0) refusal = std::strerror(errno);
  else if (S_ISDIR(info.st_mode)) refusal = std::strerror(EISDIR);
  else if (!S_ISREG(info.st_mode)) refusal = std::string("it is ") + results::kind_of(info.st_mode) + ", not a regular file";
  if (!refusal.empty()) {
    why = refusal;
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    why = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

namespace {

// What a stopping item looks like, and how to mend the file; empty when
// the cause is not recognised.
std::string stop_hint(const PairReading& r) {
  // The checks run in order and the first match wins, so a comment mark or a heading is named
  // before any comma test.
  const std::string& item = r.stop_item;
  const std::string_view rest = std::string_view(item).substr(r.stop_offset);
  const bool has_comma = item.find(',') != std::string::npos;
  if (r.stop_line == 1 && item.starts_with("\xEF\xBB\xBF"))
    return "a UTF-8 byte-order mark at the start of the file? Save it without one";
  if (!rest.empty() && std::strchr("#%!/", rest.front()) != nullptr)
    return "a comment? The file may hold numbers only";
  const bool starts_item = r.stop_offset == 0;
  // A fresh item after two numbers on its line stands where a third column would be.
  if (starts_item && r.numbers_before_on_line == 2)
    return "a third column? The file may hold two columns only";
  if (!rest.empty() && std::isalpha(static_cast<unsigned char>(rest.front())))
    return r.stored == 0 ? "a heading? The file may hold numbers only"
                         : "a line of text? The file may hold numbers only";
  if (item.find(';') != std::string::npos)
    return std::string("semicolons between the columns? Blanks are needed") +
           (has_comma ? ", and a decimal point instead of a comma" : "");
  if (has_comma && r.stop_after_level)
    return "a decimal comma? A decimal point is needed (0.01, not 0,01)";
  // A dot beside a comma, as in 20.0,0.01, points to commas used as separators.
  if (has_comma && item.find('.') != std::string::npos)
    return "commas between the columns? Blanks are needed";
  // Example: 20,5 stops at ,5 after 20 was taken as a frequency, so stop_after_level is false and
  // there is no dot; this last case names both possible causes.
  if (has_comma) return "commas between the columns, or a decimal comma?";
  return "";
}

void note_file_reading(const std::string& name, const PairReading& r, ProblemLog& log) {
  const std::string file = "input file " + in_quotes(name);
  if (r.stopped) {
    std::string text = file + " line " + std::to_string(r.stop_line) + ": reading stopped at " +
                       in_quotes(r.stop_item) + " after " + count_of(r.stored, "pair", "pairs");
    // Only a frequency above the floor was stored, so only then is its carried level worth naming.
    if (r.stop_at_level && r.levelless_freq > FREQ_FLOOR_HZ)
      text += " (" + number_text(r.levelless_freq) + " Hz took the level " +
              number_text(r.carried_level) + " from before)";
    text += "; the rest of the file was not read";
    const std::string hint = stop_hint(r);
    if (!hint.empty()) text += " (" + hint + ")";
    log.add(text);
  }
  if (r.level_missing_at_end && r.levelless_freq > FREQ_FLOOR_HZ)
    log.add(file + " line " + std::to_string(r.end_line) + ": the file ends with the frequency " +
            number_text(r.levelless_freq) + " without its level; it took the level " +
            number_text(r.carried_level) + " from before");
  if (r.blanks_cut_line > 0)
    log.add(file + " line " + std::to_string(r.blanks_cut_line) + ": more than " +
            std::to_string(Scanner::BLANK_RUN_LIMIT) + " blanks in a row; the rest of the file was not read");
  // The count stops at UNREAD_COUNT_LIMIT, so reaching it means there may be more pairs, and the
  // text then says "more than".
  if (r.unread_pairs > 0)
    log.add(file + ": only the first " + std::to_string(MAX_POINTS) + " pairs are kept; " +
            (r.unread_pairs >= UNREAD_COUNT_LIMIT ? "more than " : "") +
            count_of(r.unread_pairs, "more pair", "more pairs") + " from line " +
            std::to_string(r.first_unread_line) + " on were not read");
  if (r.skipped_pairs > 0)
    log.add(file + ": " + count_of(r.skipped_pairs, "pair was", "pairs were") +
            " left out, their frequency being at or below " + number_text(FREQ_FLOOR_HZ) +
            " Hz (the first on line " +
            std::to_string(r.first_skipped_line) + ": " + number_text(r.first_skipped_freq) +
            " Hz)");
  if (r.three_number_line > 0)
    log.add(file + " line " + std::to_string(r.three_number_line) +
            " holds three numbers (a third column?); the numbers are taken in pairs "
            "whatever the lines, so the pairs after it are out of step");
}

}  // namespace

void print_file_entry_instructions(Console& console) {
  console.print(" The file must contain two columns: \n");
  console.print(" Freq(Hz)  Level(G^2/Hz)    \n");
  console.print(" \n An error message will occur if the file does not exist.\n");
  console.print(" Input filename \n");
}

int read_breakpoint_file(std::FILE* file, const std::string& name, BreakpointTable& table,
                         ProblemLog& log) {
  FileSource source(file);
  PairReading reading;
  const int stored = read_breakpoint_pairs(source, table, reading);
  // The file is closed here in every case, so the caller must not use it after this call.
  std::fclose(file);
  note_file_reading(name, reading, log);
  return stored;
}

Entry enter_breakpoints_file(Console& console, BreakpointTable& table, int& stored,
                             Answers& answers, std::string& name) {
  stored = 0;
  print_file_entry_instructions(console);
  if (answers.scan_word(name, {"the input file name"}) != ReadResult::value)
    return Entry::input_ended;
  // The name is typed into a buffer of FILE_NAME_CAPACITY characters.
  std::string why = std::strerror(ENAMETOOLONG);
  // A name of FILE_NAME_CAPACITY characters or more is refused without being opened, and why keeps
  // the ENAMETOOLONG text set above.
  std::FILE* file = name.size() < static_cast<size_t>(FILE_NAME_CAPACITY)
                        ? open_breakpoint_file(name, why)
                        : nullptr;
  if (file == nullptr) {
    console.print("Input file error \n");
    answers.log().add("cannot open the input file " + in_quotes(name) + ": " + why);
    return Entry::cannot_open;
  }
  stored = read_breakpoint_file(file, name, table, answers.log());
  return Entry::taken;
}

namespace {

void warn_negative(Console& console, double freq, double level) {
  console << " all input numbers must be > 0.\n" << freq << level;
}

}  // namespace

void warn_about_breakpoints(Console& console, const BreakpointTable& table) {
  for (int i = 0; i < table.n; ++i) {
    const double freq = table.freq[i];
    const double level = table.level[i];
    // Each point is checked only against the one before it; a negative frequency and a negative
    // level on the same point print the warning twice.
    if (i > 0 && freq < table.freq[i - 1]) console << " Error:  frequencies must ascend. \n";
    if (freq < 0.0) warn_negative(console, freq, level);
    if (level < 0.0) warn_negative(console, freq, level);
  }
}

}  // namespace kolmaren
