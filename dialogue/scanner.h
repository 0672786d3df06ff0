// Reading answers: where they come from (a pipe, a terminal, a file, text
// in memory) and the Scanner that takes numbers and words from them the two
// ways kolmaren reads (scanf-style and stream extraction).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

namespace kolmaren {

// Where answers come from: a pipe, a terminal, a file or text in memory.
class CharSource {
 public:
  virtual ~CharSource() = default;
  virtual int next() = 0;  // the next byte as unsigned char, or EOF
};

class FileSource : public CharSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  int next() override { return std::getc(file_); }

 private:
  std::FILE* file_;
};

class StringSource : public CharSource {
 public:
  explicit StringSource(std::string text) : text_(std::move(text)) {}
  int next() override {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : EOF;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// Outcome of reading one value.
enum class ReadResult { value, not_a_number, end_of_input };

// Reads numbers and words from a CharSource the way scanf and stream
// extraction do: whitespace skipped first, the longest number at the front
// of the next item taken. An item that is not a number is left in place, so
// every later read meets it again; the caller decides what the value is then.
class Scanner {
 public:
  // Longer than any number or file name anyone writes. An item beyond it is
  // not a number, and as a word it is cut here (still too long to be a file
  // name); the rest of it is skipped, so it never turns into a second answer.
  static constexpr size_t ITEM_CAPACITY = 4096;
  // Input that never brings a blank (a file of zero bytes like /dev/zero)
  // must not be read forever: past this many skipped characters the input
  // counts as ended.
  static constexpr size_t OVERLONG_SKIP_LIMIT = size_t{1} << 20;
  // Nor input that brings only blanks (`yes '' | kolmaren`): past this many
  // blanks in a row the input counts as ended too. No answer or file needs
  // a sixteenth of this.
  static constexpr size_t BLANK_RUN_LIMIT = size_t{1} << 24;

  explicit Scanner(CharSource& source) : source_(source) {}

  // scanf "%lf": decimal, hexadecimal, inf and nan forms.
  ReadResult scan_double(double& value);
  // scanf "%ld"; values beyond long saturate.
  ReadResult scan_long(long& value);
  // scanf "%s": the next item (its characters up to a blank), consumed whole.
  ReadResult scan_word(std::string& word);
  // Stream extraction of a double: plain decimal notation only.
  ReadResult extract_double(double& value);
  // Stream extraction of an int; values beyond int saturate.
  ReadResult extract_int(int& value);

  // Where the reading stands, for naming what a read met: the item it met
  // (or took its value from) with its line, and how much of it is taken.
  long item_number() const { return item_number_; }  // 1 for the first item
  int item_line() const { return item_line_; }       // 1 for the first line
  const std::string& item() const { return item_; }
  size_t item_taken() const { return read_; }
  bool item_finished() const { return rest_size() == 0; }
  // The input counted as ended after BLANK_RUN_LIMIT blanks in a row, on
  // this line; 0 when it did not.
  int blanks_cut_line() const { return blanks_cut_line_; }

 private:
  // Skips whitespace and makes the next item available (its text up to the
  // next blank, at most ITEM_CAPACITY characters). False at end of input.
  bool next_item();
  // Reads past the rest of an item longer than ITEM_CAPACITY; c is its
  // first character not kept. Returns the blank that ends it, or EOF.
  int skip_overlong_rest(int c);
  const char* rest() const { return item_.c_str() + read_; }
  size_t rest_size() const { return item_.size() - read_; }
  // A file of more line ends than an int counts (some 2 GB of them) stays
  // on its last countable line rather than overflow.
  void next_line() {
    if (line_ < INT_MAX) ++line_;
  }
  // Moving a position, not erasing the front, keeps a long item of numbers
  // without blanks ("-1-1-1...") linear in its length.
  void consume(size_t count) { read_ += count; }

  CharSource& source_;
  std::string item_;  // the current item
  size_t read_ = 0;   // characters of item_ already taken
  bool overlong_ = false;   // the current item was cut at ITEM_CAPACITY
  bool exhausted_ = false;  // an endless item: nothing more is read
  long item_number_ = 0;
  int line_ = 1;       // line of the next character from the source
  int item_line_ = 0;  // line the current item stands on
  int blanks_cut_line_ = 0;
};

}  // namespace kolmaren
