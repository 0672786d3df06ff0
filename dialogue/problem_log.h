// The problems of a run that do not stop it: answers that are not numbers
// or lie outside their menu, input files not read to their end, values no
// analysis can use, results that are not finite. Stages add them as they
// find them; the log hands each to its sink at once (the program writes it
// to standard error) and never the same text twice. The console text and
// the result files do not change because of them.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaren {

class ProblemLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  ProblemLog() = default;
  explicit ProblemLog(Sink sink) : sink_(std::move(sink)) {}

  // One problem, in words that follow "kolmaren: ". A problem with the key
  // of one told before is not told again (the key is the text unless given:
  // the same answer on another line is the same problem).
  void add(const std::string& text) { add(text, text); }
  void add(const std::string& text, const std::string& key);

  // An answer the input ended before: what it was for and what it became.
  void missing(const std::string& answer, const std::string& consequence) {
    ++missing_count_;
    add("input ended before " + answer + "; " + consequence);
  }

  bool any() const { return !problems_.empty(); }
  const std::vector<std::string>& problems() const { return problems_; }
  int missing_count() const { return missing_count_; }

 private:
  Sink sink_;
  std::vector<std::string> problems_;
  std::set<std::string> told_;
  int missing_count_ = 0;
};

// Text from the input made fit for one line of a message: in double quotes,
// bytes that are not printable as \xNN, cut after QUOTE_LIMIT characters.
inline constexpr size_t QUOTE_LIMIT = 40;
std::string in_quotes(std::string_view text);

// A number as a message shows it ("%g").
std::string number_text(double value);

}  // namespace kolmaren
