// The eight result files of a run as streams: opening, writing, closing,
// and the first failure met on any of them. What goes into each file, and
// when, is in output/result_writers.h.
//
// A run replaces its earlier result whole or not at all: each file is
// written under a temporary name beside its destination, and only when
// every file of the run is complete and on the disk do they all take their
// names (finish_result_files). A run that stops, or a write that fails (a
// full disk), leaves the earlier files as they were and no temporary file.
#pragma once

#include <cstdio>
#include <string>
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
  std::string destination;  // the path the file takes when the run is complete
  // The path written meanwhile; empty once in place or removed. Fixed
  // storage, so that a signal handler can read it (a directory and a name
  // of full capacity each, and the temporary's dot and suffix).
  char temporary[2 * FILE_NAME_CAPACITY + 32] = {};
  std::FILE* stream = nullptr;
  State state = State::not_open;
  int line = 1;  // the line the next text goes to, from 1
  NonFiniteLines non_finite = {};
};

// What went wrong with a result file. Step none means nothing did; otherwise
// errno_value is the reason (EIO when the failing call set no errno), or
// `reason` where no system call failed (the destination was refused), and
// file_name the entry's name.
struct FileFailure {
  enum class Step { none, create, write, close };
  Step step = Step::none;
  int errno_value = 0;
  const char* file_name = nullptr;
  std::string reason;
};

// The failure in one line: "cannot create vrs.out: Is a directory".
std::string failure_text(const FileFailure& failure);

struct OutputFiles {
  OutputFile entry[RESULT_FILE_COUNT];
  FileFailure first_failure;  // the first one only: later ones follow from it
  // The directory the files are created in; empty: the working directory,
  // where kolmaren writes them. Another program writes a run elsewhere.
  char directory[FILE_NAME_CAPACITY] = {};
  // The file the run read its PSD from, as named (relative to the working
  // directory); no result file may take its place. Empty: none.
  std::string input;
};

// Fixed names in the order they are opened.
inline constexpr const char* FIXED_RESULT_NAMES[] = {
    results::A_PSD_FILE,   results::A_INT_FILE, results::VRS_TXT_FILE,   results::TSVRS_TXT_FILE,
    results::VRS_OUT_FILE, results::VRS_IN_FILE, results::RD_VRS_TXT_FILE};

// Why a result file may not go to `path` as it stands now, as a failure of
// step create (file_name left unset); step none when it may. Refused: a
// directory (EISDIR), anything else that is not a regular file (a FIFO or a
// device would be replaced, or block the run), the file `input` the run
// reads, and a file this user may not write (EACCES, as writing in place
// would be refused). A name that does not exist yet is free.
FileFailure check_result_destination(const std::string& path, const std::string& input);

// Starts the seven fixed-name files in files.directory (the working
// directory when it is empty), one after the other. False when one cannot
// be created; the failure is kept.
bool open_output_files(OutputFiles& files);

// Starts the file named `name` for entry `id`: its destination is checked
// and a temporary file beside it created. False on failure, kept.
bool open_result_file(OutputFiles& files, ResultFile id, const char* name);

// Writes text to an open entry; a failed write is kept, not reported here.
void write_text(OutputFiles& files, ResultFile id, std::string_view text);
inline void write_line(OutputFiles& files, ResultFile id, const Line& line) {
  write_text(files, id, line.view());
}

// Writes out an open entry, pushes it to the disk and releases it. False on
// failure, kept.
bool close_result_file(OutputFiles& files, ResultFile id);

// The end of a complete run: closes every entry still open and, when
// nothing has failed, gives every file started its destination's name, all
// of them or (where a rename fails) none; else removes them. True when the
// files are in place; a failure is kept.
bool finish_result_files(OutputFiles& files);

// Closes every entry still open and removes what was not put in place, as
// the program ends: the earlier files of a run that stopped stay as they were.
void close_all(OutputFiles& files);

// A signal that ends the program by default (Ctrl-C at a question, SIGTERM,
// SIGHUP, SIGPIPE from a console piped into a program that quit) first
// removes the temporary files of `files` not yet in place, then ends the
// program as it would have. Signals ignored already stay ignored. For the
// one OutputFiles a program's run writes; it must outlive the run.
void remove_temporaries_on_fatal_signals(OutputFiles& files);

bool has_failed(const OutputFiles& files);

// True when the text holds a word printf writes for a value that is not a
// finite number.
bool holds_non_finite(std::string_view text);

}  // namespace kolmaren
