// Records in universal files: dataset 58 ("function at nodal DOF"), in its
// ASCII form and the binary 58b, read from the format's published
// description (the I-DEAS universal file datasets, dataset 58 and its
// binary variant). No library for it is packaged for Debian.
//
// A universal file is datasets one after the other, each between lines
// "    -1"; the line after the opening "-1" gives the dataset's number (I6),
// and for 58b after it the binary layout. Dataset 58 has twelve records:
//
//   1-5  ID lines (80A1): 1 the function's description, 3 its date
//   6    function type, identification, version, load case, response
//        entity/node/direction, reference entity/node/direction;
//        function type 0 is general, 1 a time response, 2 and on spectra,
//        FRFs and other functions of frequency
//   7    (3I10,3E13.5) ordinate data type (2 real single, 4 real double,
//        5 and 6 complex), the number of values (even spacing) or pairs,
//        abscissa spacing (1 even: no abscissa stored, 0 uneven), abscissa
//        minimum, abscissa increment, z-axis value
//   8    (I10,3I5,2(1X,20A1)) the abscissa's characteristics: specific data
//        type (17 time, 18 frequency, 20 order, ...), units exponents,
//        axis label, axis units label
//   9    the ordinate's (numerator's) characteristics, as record 8
//   10   the ordinate denominator's, 11 the z axis's
//   12   the values: real single even 6E13.5 a line, real double even
//        4E20.12 a line
//
// 58b's line after "-1" is (I6,1A1,I6,I6,I12,I12,I6,I6,I12,I12): 58, "b",
// byte order (1 little-endian, 2 big-endian), floating-point format (2 IEEE
// 754; 1 DEC VMS and 3 IBM 370 are not read), the number of ASCII lines that
// follow (11: records 1-11), the number of bytes of record 12 after them,
// then four unused fields. Record 12 is then the values in binary.
//
// Each dataset 58 of a time history is a channel; the channels of a record
// share its rate and length. Evenly sampled records are read (uneven
// spacing is refused: kolmaren-record's filters step at one rate).
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "record/source_parts.h"

namespace kolmaren::record {

namespace {

// The ASCII lines of a dataset 58 before its values (records 1-11).
constexpr int HEADER_LINES = 11;
// Record 6's function types read as a time history.
constexpr int FUNCTION_GENERAL = 0;
constexpr int FUNCTION_TIME_RESPONSE = 1;
// Record 7's ordinate data types.
constexpr int REAL_SINGLE = 2;
constexpr int REAL_DOUBLE = 4;
// Record 8's abscissa data types that are not time.
constexpr int ABSCISSA_FREQUENCY = 18;
constexpr int ABSCISSA_ORDER = 20;
// 58b's byte orders and floating-point format.
constexpr int LITTLE_ENDIAN_ORDER = 1;
constexpr int BIG_ENDIAN_ORDER = 2;
constexpr int IEEE_754 = 2;
// The values of a universal file are held (its channels follow one another
// in the file): up to 2^26 of them, 512 MB, some hours of a channel at
// kHz rates; a count beyond is refused, not allocated.
constexpr std::size_t MAX_UNIVERSAL_VALUES = std::size_t{1} << 26;
// Record 7 writes the increment with six significant digits (E13.5): a rate
// within that precision of a whole number of Hz is that number.
constexpr double WRITTEN_INCREMENT_PRECISION = 1e-5;

std::string trimmed_line(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string item; in >> item;) out.push_back(item);
  return out;
}

bool as_number(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0';
}

bool as_whole(const std::string& text, long long& value) {
  double v = 0;
  if (!as_number(text, v) || v != std::floor(v) || std::fabs(v) > 9e15) return false;
  value = static_cast<long long>(v);
  return true;
}

double whole_hz_if_written_so(double rate) {
  const double whole = std::round(rate);
  return whole > 0 && std::fabs(rate - whole) <= WRITTEN_INCREMENT_PRECISION * rate ? whole : rate;
}

// One dataset 58 as read: where it starts, what it is, its values.
struct Dataset {
  long long line = 0;  // of its opening "-1"
  std::string id;      // record 1
  std::string units;   // record 9's axis units label
  double rate_hz = 0;
  std::vector<double> values;
};

// The lines of a universal file, with the binary record of 58b read in
// between; counts lines for the messages.
class UniversalReader {
 public:
  UniversalReader(const std::filesystem::path& file, Messages& messages)
      : in_(file, std::ios::binary), name_(shown(file.string())), messages_(messages) {}
  bool good() const { return static_cast<bool>(in_); }

  // Every dataset 58 of a time history; the rest named and skipped.
  bool read_all(std::vector<Dataset>& out, std::string& error) {
    std::string line;
    std::size_t held = 0;
    while (next(line)) {
      const std::string t = trimmed_line(line);
      if (t.empty()) continue;
      if (t != "-1") {
        error = name_ + " line " + count_text(line_) + ": \"" + shown(t) + "\" where a dataset's \"-1\" line belongs";
        return false;
      }
      const long long start = line_;
      if (!next(line)) break;
      const std::vector<std::string> head = fields(line);
      if (head.empty()) continue;
      const std::string number = head.front();
      if (number != "58" && number != "58b") {
        if (number.back() == 'b') return stop_at_binary(number, start);
        skip_dataset();
        continue;
      }
      Dataset set;
      set.line = start;
      if (!read_58(number == "58b", head, set, error)) return false;
      if (set.values.empty()) continue;
      held += set.values.size();
      if (held > MAX_UNIVERSAL_VALUES) {
        error = name_ + ": more than " + count_text(static_cast<long long>(MAX_UNIVERSAL_VALUES)) +
                " values in its datasets; kolmaren-record reads universal files up to there";
        return false;
      }
      out.push_back(std::move(set));
    }
    return true;
  }

 private:
  bool next(std::string& line) {
    if (!std::getline(in_, line)) return false;
    ++line_;
    return true;
  }

  std::string where(long long start) const { return name_ + " dataset at line " + count_text(start); }

  void skip_dataset() {
    std::string line;
    while (next(line) && trimmed_line(line) != "-1") {
    }
  }

  // Another binary dataset's bytes cannot be skipped line by line.
  bool stop_at_binary(const std::string& number, long long start) {
    messages_.problem(where(start) + ": binary dataset " + shown(number) +
                      " is not read, nor what follows it in the file");
    return true;
  }

  // Records 1-11, then the values; a dataset that is not an evenly sampled
  // real time history is named and skipped.
  bool read_58(bool binary, const std::vector<std::string>& head, Dataset& set, std::string& error) {
    const long long start = set.line;
    long long binary_bytes = 0;
    bool swap_bytes = false;
    if (binary && !binary_layout(head, start, binary_bytes, swap_bytes, error)) return false;
    std::vector<std::string> records(HEADER_LINES);
    for (auto& record : records) {
      if (!next(record)) {
        error = where(start) + ": ends within records 1-11 (cut short?)";
        return false;
      }
      if (!record.empty() && record.back() == '\r') record.pop_back();
    }
    set.id = trimmed_line(records[0]);
    if (set.id == "NONE") set.id.clear();
    long long count = 0;
    int ordinate_type = 0;
    std::string skip_reason;
    if (!describe(records, set, count, ordinate_type, skip_reason, error)) return false;
    if (!skip_reason.empty()) {
      messages_.problem(where(start) + (set.id.empty() ? "" : " (\"" + shown(set.id) + "\")") + ": " + skip_reason +
                        "; skipped");
      if (binary) return skip_bytes(binary_bytes, start, error) && (skip_dataset(), true);
      skip_dataset();
      return true;
    }
    const bool ok = binary ? read_binary_values(set, count, ordinate_type, binary_bytes, swap_bytes, error)
                           : read_ascii_values(set, count, error);
    if (!ok) return false;
    if (static_cast<long long>(set.values.size()) < count) {
      messages_.problem(where(start) + ": record 7 gives " + count_text(count) + " values, the dataset holds " +
                        count_text(static_cast<long long>(set.values.size())) + " (cut short?); those there are used");
    }
    return true;
  }

  // 58b's line: the byte order, IEEE floats, 11 lines and the bytes after.
  bool binary_layout(const std::vector<std::string>& head, long long start, long long& bytes, bool& swap,
                     std::string& error) {
    long long order = 0, format = 0, lines = 0;
    if (head.size() < 5 || !as_whole(head[1], order) || !as_whole(head[2], format) || !as_whole(head[3], lines) ||
        !as_whole(head[4], bytes) || bytes < 0) {
      error = where(start) + ": the 58b line does not give the byte order, format, lines and bytes";
      return false;
    }
    if ((order != LITTLE_ENDIAN_ORDER && order != BIG_ENDIAN_ORDER) || format != IEEE_754 || lines != HEADER_LINES) {
      error = where(start) + ": 58b with byte order " + count_text(order) + ", floating-point format " +
              count_text(format) + " and " + count_text(lines) +
              " ASCII lines; kolmaren-record reads IEEE 754 (format 2) of either byte order after 11 lines";
      return false;
    }
    const bool little = order == LITTLE_ENDIAN_ORDER;
    swap = little != (std::endian::native == std::endian::little);
    return true;
  }

  // Records 6-9: what the function is, its count and rate; a reason to skip
  // it when it is not a record kolmaren-record reads.
  bool describe(const std::vector<std::string>& records, Dataset& set, long long& count, int& ordinate_type,
                std::string& skip_reason, std::string& error) {
    const std::vector<std::string> r6 = fields(records[5]), r7 = fields(records[6]), r8 = fields(records[7]),
                                   r9 = fields(records[8]);
    long long function = 0, type = 0, spacing = 0, abscissa = 0;
    double minimum = 0, increment = 0;
    if (r6.empty() || !as_whole(r6[0], function) || r7.size() < 5 || !as_whole(r7[0], type) ||
        !as_whole(r7[1], count) || !as_whole(r7[2], spacing) || !as_number(r7[3], minimum) ||
        !as_number(r7[4], increment) || r8.empty() || !as_whole(r8[0], abscissa)) {
      error = where(set.line) + ": records 6-8 do not read as the format gives them";
      return false;
    }
    if (r9.size() >= 5) set.units = r9.back();
    ordinate_type = static_cast<int>(type);
    if (function != FUNCTION_GENERAL && function != FUNCTION_TIME_RESPONSE) {
      skip_reason = "function type " + count_text(function) + ", not a time response (1)";
    } else if (abscissa == ABSCISSA_FREQUENCY || abscissa == ABSCISSA_ORDER) {
      skip_reason = "its abscissa is " + std::string(abscissa == ABSCISSA_FREQUENCY ? "frequency" : "order") +
                    ", not time";
    } else if (type != REAL_SINGLE && type != REAL_DOUBLE) {
      skip_reason = "ordinate data type " + count_text(type) + " (complex), not real samples";
    } else if (spacing != 1) {
      skip_reason = "uneven abscissa spacing; kolmaren-record reads evenly sampled records";
    } else if (!(increment > 0) || !std::isfinite(increment)) {
      skip_reason = "abscissa increment " + number_text(increment) + ", not a time step";
    } else if (count < 1) {
      skip_reason = "no value (record 7 gives " + count_text(count) + ")";
    } else if (static_cast<unsigned long long>(count) > MAX_UNIVERSAL_VALUES) {
      skip_reason = "record 7 gives " + count_text(count) + " values, more than kolmaren-record holds (" +
                    count_text(static_cast<long long>(MAX_UNIVERSAL_VALUES)) + ")";
    }
    set.rate_hz = whole_hz_if_written_so(1 / increment);
    return true;
  }

  // Record 12 in ASCII: numbers to the closing "-1"; the count of record 7
  // is held against them.
  bool read_ascii_values(Dataset& set, long long count, std::string& error) {
    std::string line;
    long long beyond = 0, damaged = 0, first_damaged = 0;
    for (;;) {
      if (!next(line)) {
        messages_.problem(where(set.line) + ": no closing \"-1\" line (cut short?)");
        break;
      }
      if (trimmed_line(line) == "-1") break;
      for (const std::string& item : fields(line)) {
        double value = 0;
        if (!as_number(item, value)) {
          if (damaged++ == 0) first_damaged = line_;
          continue;
        }
        if (static_cast<long long>(set.values.size()) < count) set.values.push_back(value);
        else ++beyond;
      }
    }
    if (damaged > 0) {
      error = where(set.line) + " line " + count_text(first_damaged) + ": a value that is not a number (" +
              count_text(damaged) + " in the dataset); the samples' times would be lost";
      return false;
    }
    if (beyond > 0) {
      messages_.problem(where(set.line) + ": " + count_text(beyond) + " values beyond the " + count_text(count) +
                        " record 7 gives; left out");
    }
    return true;
  }

  bool skip_bytes(long long bytes, long long start, std::string& error) {
    in_.seekg(bytes, std::ios::cur);
    if (!in_) {
      error = where(start) + ": the 58b line gives " + count_text(bytes) + " bytes the file does not hold";
      return false;
    }
    return true;
  }

  // Record 12 in binary: the bytes the 58b line gives, whole values of the
  // ordinate's width, held against the count of record 7.
  bool read_binary_values(Dataset& set, long long count, int ordinate_type, long long bytes, bool swap,
                          std::string& error) {
    const std::size_t width = ordinate_type == REAL_SINGLE ? 4 : 8;
    const std::streampos here = in_.tellg();
    in_.seekg(0, std::ios::end);
    const long long left = static_cast<long long>(in_.tellg() - here);
    in_.seekg(here);
    const long long held = std::min(bytes, left);
    if (held < bytes) {
      messages_.problem(where(set.line) + ": the 58b line gives " + count_text(bytes) + " bytes of values, the file holds " +
                        count_text(held) + " after the dataset's lines (cut short?)");
    }
    if (bytes != count * static_cast<long long>(width)) {
      messages_.problem(where(set.line) + ": the 58b line gives " + count_text(bytes) + " bytes, record 7 " +
                        count_text(count) + " values of " + count_text(static_cast<long long>(width)) +
                        " bytes; the values both give are used");
    }
    const long long values = std::min(count, held / static_cast<long long>(width));
    std::vector<unsigned char> raw(static_cast<std::size_t>(values) * width);
    in_.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (in_.gcount() != static_cast<std::streamsize>(raw.size())) {
      error = "cannot read " + name_ + " within the dataset at line " + count_text(set.line);
      return false;
    }
    set.values.resize(static_cast<std::size_t>(values));
    for (std::size_t i = 0; i < set.values.size(); ++i) set.values[i] = ieee_value(raw.data() + i * width, width, swap);
    if (held < bytes) return true;  // nothing follows
    in_.seekg(bytes - values * static_cast<long long>(width), std::ios::cur);
    // The binary record may leave the rest of its line; "-1" closes it.
    std::string line;
    while (next(line)) {
      const std::string t = trimmed_line(line);
      if (t == "-1") return true;
      if (!t.empty()) {
        messages_.problem(where(set.line) + ": bytes after its values where \"-1\" closes it (the 58b line's count "
                                            "wrong?); the rest of the file left out");
        in_.seekg(0, std::ios::end);
        return true;
      }
    }
    return true;
  }


  std::ifstream in_;
  std::string name_;
  Messages& messages_;
  long long line_ = 0;
};

class UniversalSource : public SlabSource {
 public:
  UniversalSource(const std::filesystem::path& file, std::vector<Dataset>&& channels, long long frames,
                  double units_per_g)
      : channels_(std::move(channels)) {
    info_.file = file;
    info_.kind = "universal file dataset 58";
    info_.rate_hz = channels_.front().rate_hz;
    info_.frames = frames;
    units_per_g_ = units_per_g;
    for (const Dataset& set : channels_) {
      info_.channel_names.push_back(shown(set.id));
      info_.notes.push_back("dataset at line " + count_text(set.line) +
                            (set.id.empty() ? std::string() : " \"" + shown(set.id) + "\"") +
                            (set.units.empty() || set.units == "NONE" ? std::string()
                                                                      : ", ordinate units " + shown(set.units)));
    }
    // Channels with the same ID line are told apart, and those without one
    // numbered, by the folder names kolmaren-record gives them.
  }

 protected:
  bool fetch(long long first, std::size_t count, std::vector<std::vector<double>>& out, std::string&) override {
    for (std::size_t c = 0; c < channels_.size(); ++c) {
      const auto begin = channels_[c].values.begin() + static_cast<std::ptrdiff_t>(first);
      std::copy(begin, begin + static_cast<std::ptrdiff_t>(count), out[c].begin());
    }
    return true;
  }

 private:
  std::vector<Dataset> channels_;
};

// The channels of the record: the datasets of the first one's rate; each
// other named and left out; all cut to the shortest.
bool gather_channels(std::vector<Dataset>& sets, const std::string& name, Messages& messages, long long& frames,
                     std::string& error) {
  if (sets.empty()) {
    error = name + ": no dataset 58 of an evenly sampled time history";
    return false;
  }
  std::vector<Dataset> kept;
  for (Dataset& set : sets) {
    if (!kept.empty() && set.rate_hz != kept.front().rate_hz) {
      messages.problem(name + " dataset at line " + count_text(set.line) + ": " + number_text(set.rate_hz) +
                       " Hz where the first channel has " + number_text(kept.front().rate_hz) +
                       " Hz; left out (the channels of a record share a rate)");
      continue;
    }
    if (static_cast<long long>(kept.size()) >= MAX_CHANNELS) {
      messages.problem(name + ": more than " + count_text(MAX_CHANNELS) +
                       " datasets; kolmaren-record takes at most that many channels in a record, the rest left out");
      break;
    }
    kept.push_back(std::move(set));
  }
  std::size_t shortest = kept.front().values.size(), longest = shortest;
  for (const Dataset& set : kept) {
    shortest = std::min(shortest, set.values.size());
    longest = std::max(longest, set.values.size());
  }
  if (shortest != longest) {
    messages.problem(name + ": channels of " + count_text(static_cast<long long>(shortest)) + " to " +
                     count_text(static_cast<long long>(longest)) + " samples; each is cut to " +
                     count_text(static_cast<long long>(shortest)));
  }
  frames = static_cast<long long>(shortest);
  sets = std::move(kept);
  return true;
}

}  // namespace

std::unique_ptr<Source> open_universal(const std::filesystem::path& file, const ReadOptions& options,
                                       Messages& messages, std::string& error) {
  const std::string name = shown(file.string());
  if (options.dataset) {
    error = quoted(file) + " is a universal file, whose channels are its datasets 58; --dataset is for HDF5 and "
                           "MATLAB files";
    return nullptr;
  }
  std::string opened_error;
  const int fd = open_regular(file, opened_error);
  if (fd < 0) {
    error = opened_error;
    return nullptr;
  }
  ::close(fd);
  UniversalReader reader(file, messages);
  if (!reader.good()) {
    error = "cannot open " + quoted(file);
    return nullptr;
  }
  std::vector<Dataset> sets;
  if (!reader.read_all(sets, error)) return nullptr;
  long long frames = 0;
  if (!gather_channels(sets, name, messages, frames, error)) return nullptr;
  if (options.rate_hz && *options.rate_hz != sets.front().rate_hz) {
    messages.problem(name + ": the file's rate " + number_text(sets.front().rate_hz) + " Hz is used, not --rate " +
                     number_text(*options.rate_hz));
  }
  return std::make_unique<UniversalSource>(file, std::move(sets), frames, options.units_per_g);
}

}  // namespace kolmaren::record
