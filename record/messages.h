// What kolmaren-record tells on standard error: each problem once, as
// "kolmaren-record: text", and whether any was told (exit status 1).
#pragma once

#include <string>

namespace kolmaren::record {

// A text for the terminal: bytes that would steer it (escape, carriage
// return, NUL and the other controls, from a file's name or contents) shown
// as escapes, as every program shows them (cli::printable).
std::string shown(std::string text);

class Messages {
 public:
  virtual ~Messages() = default;
  // A problem that does not stop the work: told at once, status 1.
  void problem(const std::string& text) {
    ++problems_;
    write(text);
  }
  bool any_problem() const { return problems_ > 0; }
  int problems() const { return problems_; }

 protected:
  virtual void write(const std::string& text);

 private:
  int problems_ = 0;
};

// A Messages that keeps the text instead of writing it (tests).
class KeptMessages : public Messages {
 public:
  std::string text;

 protected:
  void write(const std::string& line) override {
    text += line;
    text += '\n';
  }
};

}  // namespace kolmaren::record
