// The console of a run: one output channel for both ways kolmaren writes
// (printf-style formats and stream-style text and numbers), so text appears
// in exactly the order it is written, and the Scanner that reads the answers.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "dialogue/scanner.h"
#include "output/line.h"

namespace kolmaren {

// Where console text goes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
  virtual void flush() = 0;
};

class FileSink : public TextSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  void write(std::string_view text) override {
    if (!text.empty()) ends_line_ = text.back() == '\n';
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) keep_error();
  }
  void flush() override {
    errno = 0;
    if (std::fflush(file_) != 0) keep_error();
  }
  // The reason of the first write that failed (an errno value), 0 while
  // none has.
  int error() const { return error_; }
  // Nothing written yet, or the last text ended with a newline, or another
  // channel to the same terminal has ended the line since.
  bool at_line_start() const { return ends_line_; }
  void line_ended_elsewhere() { ends_line_ = true; }

 private:
  void keep_error() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }

  std::FILE* file_;
  int error_ = 0;
  bool ends_line_ = true;
};

class StringSink : public TextSink {
 public:
  void write(std::string_view text) override { text_.append(text); }
  void flush() override {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

class Console {
 public:
  Console(CharSource& in, TextSink& out) : scanner_(in), out_(out) {}

  // printf-style output.
  void print(const char* text) { out_.write(text); }
  void print(const Line& line) { out_.write(line.view()); }
  void printf(const char* format, ...) __attribute__((format(__printf__, 2, 3)));

  // Stream-style output: text as it is, numbers as "%.3g".
  Console& operator<<(const char* text) {
    out_.write(text);
    return *this;
  }
  Console& operator<<(double value);
  // End of line: a newline, then the console is flushed.
  void endl() {
    out_.write("\n");
    out_.flush();
  }
  void flush() { out_.flush(); }

  // Every read first shows what has been written so far.
  Scanner& answers() {
    out_.flush();
    return scanner_;
  }

 private:
  Scanner scanner_;
  TextSink& out_;
};

}  // namespace kolmaren
