// The console answers of a run, read the two ways the dialogue defines and
// watched on the way: an answer that is not a number, or only in part, and
// a menu answer outside its choices are named in the problem log at once.
// Reading itself is not changed by it: an item that is not a number stays
// in the input and every later read meets it again, as before; the log says
// once which later answers it took with it.
#pragma once

#include <string>
#include <vector>

#include "dialogue/console.h"
#include "dialogue/problem_log.h"

namespace kolmaren {

// One question as messages name it.
struct Question {
  std::string name;                       // "the duration"
  const char* choices = nullptr;          // a menu's choices, "1 (4.0) and 2 (6.4)"
  const char* (*meaning)(long answer) = nullptr;  // what a menu answer selects
};

class Answers {
 public:
  Answers(Console& console, ProblemLog& log) : console_(console), log_(log) {}

  ReadResult extract_int(int& value, const Question& question);
  ReadResult extract_double(double& value, const Question& question);
  ReadResult scan_long(long& value, const Question& question);
  ReadResult scan_double(double& value, const Question& question);
  ReadResult scan_word(std::string& word, const Question& question);

  // The last read took a value of its own: a number from an item no earlier
  // answer was named for (the whole item, or only its front).
  bool last_took_own_value() const { return own_value_; }

  // Answers that were never read because an item that is not a number
  // stopped a run of reads ("breakpoints 3 to 4, left at 0").
  void also_took(const std::string& what) { took_.push_back(what); }

  // The questions are over: names the answers the last item in the way took.
  void finish();

  ProblemLog& log() { return log_; }

 private:
  // What the read just made of its item; `used` is the value it left.
  void watch(const Question& question, ReadResult result, const std::string& used,
             const char* kind);
  void check_menu(const Question& question, long answer);
  // One problem of an answer; told once whatever line it stands on.
  void tell(const std::string& subject, int line, const std::string& what);

  Console& console_;
  ProblemLog& log_;
  long named_item_ = 0;   // the item last named as not a number (0: none)
  std::string named_text_;
  int named_line_ = 0;
  std::vector<std::string> took_;  // later answers that item took
  bool own_value_ = false;
};

}  // namespace kolmaren
