// The eight result files of a run as streams: opening, writing, closing,
// and the first failure met on any of them. What goes into each file, and
// when, is in output/result_writers.h.
#pragma once

#include <cstdio>
#include <string_view>

#include "output/formats.h"
#include "output/line.h"
#include "results/file_names.h"

namespace kolmaren {

enum ResultFile { A_PSD, A_INT, VRS_TXT, TSVRS_TXT, VRS_OUT, VRS_IN, RD_VRS_TXT,
                  FATIGUE_FILE, RESULT_FILE_COUNT };

// Lines of a result file that hold a value that is not a finite number
// (printed as nan, -nan, inf or -inf), found as the lines are written.
struct NonFiniteLines {
  int count = 0;           // lines holding one
  int first_line = 0;      // line number of the first, from 1
  char first_value[32] = {};  // the first number of that line ("5.000000"), or empty
};

struct OutputFile {
  enum class State { not_open, open, closed };
  char name[FILE_NAME_CAPACITY] = {};
  std::FILE* stream = nullptr;
  State state = State::not_open;
  int line = 1;  // the line the next text goes to, from 1
  NonFiniteLines non_finite = {};
};

// What went wrong with a result file. Step none means nothing did; otherwise
// errno_value is the reason (EIO when the failing call set no errno) and
// file_name the entry's name.
struct FileFailure {
  enum class Step { none, create, write, close };
  Step step = Step::none;
  int errno_value = 0;
  const char* file_name = nullptr;
};

struct OutputFiles {
  OutputFile entry[RESULT_FILE_COUNT];
  FileFailure first_failure;  // the first one only: later ones follow from it
  // The directory the files are created in; empty: the working directory,
  // where kolmaren writes them. Another program writes a run elsewhere.
  char directory[FILE_NAME_CAPACITY] = {};
};

// Fixed names in the order they are opened.
inline constexpr const char* FIXED_RESULT_NAMES[] = {
    results::A_PSD_FILE,   results::A_INT_FILE, results::VRS_TXT_FILE,   results::TSVRS_TXT_FILE,
    results::VRS_OUT_FILE, results::VRS_IN_FILE, results::RD_VRS_TXT_FILE};

// Creates (or empties) the seven fixed-name files in files.directory (the
// working directory when it is empty), one after the other. False when one
// cannot be created; the failure is kept.
bool open_output_files(OutputFiles& files);

// Creates the file named `name` for entry `id`. False on failure, kept.
bool open_result_file(OutputFiles& files, ResultFile id, const char* name);

// Writes text to an open entry; a failed write is kept, not reported here.
void write_text(OutputFiles& files, ResultFile id, std::string_view text);
inline void write_line(OutputFiles& files, ResultFile id, const Line& line) {
  write_text(files, id, line.view());
}

// Pushes what the stream holds to the file, so nothing is lost if the
// program is stopped from outside. False on failure, kept.
bool flush_result_file(OutputFiles& files, ResultFile id);

// Writes out and releases an open entry. False on failure, kept.
bool close_result_file(OutputFiles& files, ResultFile id);

// Closes every entry still open, as the program ends.
void close_all(OutputFiles& files);

bool has_failed(const OutputFiles& files);

// True when the text holds a word printf writes for a value that is not a
// finite number.
bool holds_non_finite(std::string_view text);

}  // namespace kolmaren
