/*
 * Splits the source into blank-separated items of at most ITEM_CAPACITY bytes. Numbers are parsed
 * from the front of the current item, scanf-style with strtod or strtol, or stream-style with a
 * plain decimal prefix. next_item refills only once the item is used up, so text that is not a
 * number stays for every later read. consume moves read_ past what a parse took. Lines are counted
 * from newlines passed, and blank runs or overlong items beyond their limits mark the source
 * exhausted.
 */
#include "dialogue/scanner.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace kolmaren {

namespace {

bool is_blank(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the plain decimal number at the front of text (sign, digits,
// point, exponent), the only form stream extraction accepts; 0 when none.
size_t decimal_prefix(std::string_view text) {
  // For example, "-1.5e3x" gives 6. "1e" and "1e+" stop before the e and give 1. "." or "+" alone
  // gives 0.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

bool Scanner::next_item() {
  // Leftover text is read first: "1-2" yields 1, then -2, without touching the source.
  if (rest_size() > 0) return true;
  if (exhausted_) return false;
  item_.clear();
  read_ = 0;
  overlong_ = false;
  int c = source_.next();
  size_t blanks = 0;
  while (c != EOF && is_blank(c)) {
    // Newlines count as blanks too, so an endless run of empty lines also ends.
    if (++blanks > BLANK_RUN_LIMIT) {
      exhausted_ = true;  // endless blanks
      blanks_cut_line_ = line_;
      return false;
    }
    if (c == '\n') next_line();
    c = source_.next();
  }
  // End of input among blanks returns false without setting exhausted_.
  if (c == EOF) return false;
  ++item_number_;
  item_line_ = line_;
  // The blank that ends the item is read and dropped: the next read would
  // skip it anyway.
  while (c != EOF && !is_blank(c) && item_.size() < ITEM_CAPACITY) {
    item_.push_back(static_cast<char>(c));
    c = source_.next();
  }
  // A cut item is flagged and its tail skipped, so the tail never becomes a new item.
  if (c != EOF && !is_blank(c)) c = skip_overlong_rest(c);
  // The dropped blank may be a newline. item_line_ already holds the item's own line.
  if (c == '\n') next_line();
  return true;
}

int Scanner::skip_overlong_rest(int c) {
  overlong_ = true;
  size_t skipped = 0;
  while (c != EOF && !is_blank(c)) {
    // Counted from the first character not kept, so an item may run to ITEM_CAPACITY plus this
    // limit.
    if (++skipped > OVERLONG_SKIP_LIMIT) {
      exhausted_ = true;  // endless input without a blank
      return EOF;
    }
    c = source_.next();
  }
  return c;
}

ReadResult Scanner::scan_double(double& value) {
  if (!next_item()) return ReadResult::end_of_input;
  // An overlong item is never parsed, even when it begins with digits.
  if (overlong_) return ReadResult::not_a_number;
  const char* start = rest();
  char* end = nullptr;
  // rest() points into a std::string, so strtod stops at the item's end.
  const double parsed = std::strtod(start, &end);
  if (end == start) return ReadResult::not_a_number;
  value = parsed;
  consume(static_cast<size_t>(end - start));
  return ReadResult::value;
}

ReadResult Scanner::scan_long(long& value) {
  if (!next_item()) return ReadResult::end_of_input;
  if (overlong_) return ReadResult::not_a_number;
  const char* start = rest();
  char* end = nullptr;
  const long parsed = std::strtol(start, &end, 10);
  if (end == start) return ReadResult::not_a_number;
  value = parsed;  // strtol saturates at LONG_MIN / LONG_MAX
  consume(static_cast<size_t>(end - start));
  return ReadResult::value;
}

ReadResult Scanner::scan_word(std::string& word) {
  if (!next_item()) return ReadResult::end_of_input;
  // No overlong check is made here: a cut item comes back as its first ITEM_CAPACITY characters.
  word.assign(rest(), rest_size());
  consume(rest_size());
  return ReadResult::value;
}

ReadResult Scanner::extract_double(double& value) {
  if (!next_item()) return ReadResult::end_of_input;
  if (overlong_) return ReadResult::not_a_number;
  // Hexadecimal, inf and nan forms are refused: "0x1A" takes only the 0 and leaves "x1A" for the
  // next read.
  const size_t length = decimal_prefix({rest(), rest_size()});
  if (length == 0) return ReadResult::not_a_number;
  // The prefix is copied, so strtod cannot read past it into a hexadecimal tail.
  value = std::strtod(std::string(rest(), length).c_str(), nullptr);
  consume(length);
  return ReadResult::value;
}

ReadResult Scanner::extract_int(int& value) {
  long wide = 0;
  const ReadResult result = scan_long(wide);
  if (result != ReadResult::value) return result;
  // Clamping after scan_long keeps the saturation: "99999999999" gives INT_MAX.
  if (wide > INT_MAX) wide = INT_MAX;
  if (wide < INT_MIN) wide = INT_MIN;
  value = static_cast<int>(wide);
  return ReadResult::value;
}

}  // namespace kolmaren
