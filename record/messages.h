// What kolmaren-record tells on standard error: each problem once, as
// "kolmaren-record: text", and whether any was found (exit status 1).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kolmaren::record {

// A text for the terminal: bytes that would steer it (escape, carriage
// return, NUL and the other controls, from a file's name or contents) shown
// as escapes, as every program shows them (cli::printable).
std::string shown(std::string text);

// The problems of a run that do not stop it, in the order they were found.
// The stages hand each one here and never write it themselves; main, which
// makes the Messages, says how each is told (kolmaren-record tells it at
// once through cli::tell, beside the summary it belongs to). A run with any
// problem ends with exit status 1.
class Messages {
 public:
  using Teller = std::function<void(const std::string&)>;
  explicit Messages(Teller tell = {}) : tell_(std::move(tell)) {}

  void problem(const std::string& text) {
    notes_.push_back(text);
    if (tell_) tell_(text);
  }
  bool any_problem() const { return !notes_.empty(); }
  int problems() const { return static_cast<int>(notes_.size()); }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  Teller tell_;
  std::vector<std::string> notes_;
};

}  // namespace kolmaren::record
