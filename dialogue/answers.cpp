/*
 * Wraps each console read with a check that logs how the answer's item was taken. Each read method
 * calls the console's scanner first, then passes the result and the value left behind to watch.
 * watch compares the scanner's item number with the item last named. A read that meets that item
 * again is only listed in took_, and finish later logs the whole list as one line. own_value_, set
 * by watch, lets check_menu judge only answers that came from a fresh number.
 */
#include "dialogue/answers.h"

namespace kolmaren {

namespace {

std::string answer_line(int line) { return " (answer line " + std::to_string(line) + ")"; }

// Renders a whole answer for messages as the number, then, for a menu question, what its meaning
// function says that number selects.
std::string whole_text(long value, const Question& question) {
  std::string text = std::to_string(value);
  if (question.meaning != nullptr) text += ", " + std::string(question.meaning(value));
  return text;
}

}  // namespace

// The problem is passed to the log twice: once with the answer line in the text and once without
// it.
void Answers::tell(const std::string& subject, int line, const std::string& what) {
  log_.add(subject + answer_line(line) + ": " + what, subject + ": " + what);
}

void Answers::watch(const Question& question, ReadResult result, const std::string& used,
                    const char* kind) {
  own_value_ = false;
  if (result == ReadResult::end_of_input) {
    finish();
    return;
  }
  const Scanner& scanner = console_.answers();
  // This read met the item already named as a problem and gained nothing of its own, so it is only
  // listed under that item.
  if (scanner.item_number() == named_item_) {
    took_.push_back(question.name + " (" + used + ")");
    return;
  }
  // A new item: the list built for the previous named item is logged before that item is replaced.
  finish();
  own_value_ = result == ReadResult::value;
  const std::string& item = scanner.item();
  const std::string_view rest = std::string_view(item).substr(scanner.item_taken());
  if (result == ReadResult::not_a_number) {
    tell(question.name, scanner.item_line(),
         in_quotes(item) + " is not a number; it is taken as " + used);
  } else if (!rest.empty()) {
    tell(question.name, scanner.item_line(),
         in_quotes(item) + " is not " + kind + "; " + used + " is used and " + in_quotes(rest) +
             " is left for the next answer" +
             (rest.starts_with(",") ? " (a decimal comma? A decimal point is needed)" : ""));
  } else {
    // A whole item read as one number is no problem and is not remembered.
    return;
  }
  // Remembered so that later reads meeting this item join took_ instead of being told again.
  named_item_ = scanner.item_number();
  named_text_ = in_quotes(item);
  named_line_ = scanner.item_line();
}

void Answers::finish() {
  if (took_.empty()) return;
  std::string list;
  for (const std::string& answer : took_) list += (list.empty() ? "" : ", ") + answer;
  const std::string what = " took the later answers with it: " + list;
  log_.add(named_text_ + answer_line(named_line_) + what, named_text_ + what);
  took_.clear();
}

void Answers::check_menu(const Question& question, long answer) {
  // Only a number just taken from a fresh item is judged, and 1 and 2 are the accepted answers; a
  // question with choices needs a meaning function. Example: an answer of 3 is told as not one of
  // the choices and taken as meaning(3).
  if (!own_value_ || question.choices == nullptr || answer == 1 || answer == 2) return;
  tell(question.name, console_.answers().item_line(),
       std::to_string(answer) + " is not one of the choices " + question.choices +
           "; it is taken as " + question.meaning(answer));
}

ReadResult Answers::extract_int(int& value, const Question& question) {
  const ReadResult result = console_.answers().extract_int(value);
  // Stream extraction of an int makes an answer that is not a number 0.
  const int used = result == ReadResult::value ? value : 0;
  watch(question, result, whole_text(used, question), "a whole number");
  if (result == ReadResult::value) check_menu(question, value);
  return result;
}

ReadResult Answers::scan_long(long& value, const Question& question) {
  const ReadResult result = console_.answers().scan_long(value);
  watch(question, result, whole_text(value, question), "a whole number");
  if (result == ReadResult::value) check_menu(question, value);
  return result;
}

ReadResult Answers::extract_double(double& value, const Question& question) {
  const ReadResult result = console_.answers().extract_double(value);
  watch(question, result, number_text(value), "a number");
  return result;
}

ReadResult Answers::scan_double(double& value, const Question& question) {
  const ReadResult result = console_.answers().scan_double(value);
  watch(question, result, number_text(value), "a number");
  return result;
}

ReadResult Answers::scan_word(std::string& word, const Question& question) {
  const ReadResult result = console_.answers().scan_word(word);
  watch(question, result, in_quotes(word), "one word");
  return result;
}

}  // namespace kolmaren
