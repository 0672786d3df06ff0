// MATLAB records through matio (BSD-2-Clause, compatible with kolmaren's
// Apache-2.0), which reads v5 MAT-files (compressed or not) and v7.3 ones
// (HDF5 inside): a real numeric variable, a vector (one channel) or a matrix
// of rows of samples and a column per channel, as MATLAB holds a record. The
// rate is a numeric scalar variable of the file (a rate in Hz or a time step
// in s, by the names of names_a_rate and names_a_time_step), else --rate.
#include <matio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#include "record/source_parts.h"

namespace kolmaren::record {

namespace {

// Variables named when the one asked for is not there.
constexpr std::size_t LISTED_VARIABLES = 20;

// matio writes its errors on standard error unless given a function; the
// last one is kept for our message instead.
std::string& last_library_message() {
  static std::string text;
  return text;
}

void keep_message(int, char* message) { last_library_message() = message != nullptr ? shown(message) : ""; }

void quiet_library() {
  last_library_message().clear();
  Mat_LogInitFunc("kolmaren-record", keep_message);
}

std::string library_says() {
  const std::string& text = last_library_message();
  return text.empty() ? "matio gives no reason" : "matio says: " + text;
}

struct MatFile {
  mat_t* mat = nullptr;
  ~MatFile() {
    if (mat != nullptr) Mat_Close(mat);
  }
};

struct Variable {
  matvar_t* var = nullptr;
  explicit Variable(matvar_t* v = nullptr) : var(v) {}
  ~Variable() {
    if (var != nullptr) Mat_VarFree(var);
  }
  Variable(Variable&& other) noexcept : var(other.var) { other.var = nullptr; }
  Variable& operator=(Variable&&) = delete;
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;
};

bool is_numeric(const matvar_t* v) { return v->class_type >= MAT_C_DOUBLE && v->class_type <= MAT_C_UINT64; }

std::size_t element_count(const matvar_t* v) {
  std::size_t n = 1;
  for (int d = 0; d < v->rank; ++d) n *= v->dims[d];
  return n;
}

std::string shape_text(const matvar_t* v) {
  std::string text;
  for (int d = 0; d < v->rank; ++d) text += (d ? "x" : "") + count_text(static_cast<long long>(v->dims[d]));
  return text + (is_numeric(v) ? (v->isComplex ? " complex" : " numeric") : " not numbers");
}

// A record's variable: real numbers of two dimensions, more than one.
bool could_be_a_record(const matvar_t* v) {
  return is_numeric(v) && !v->isComplex && v->rank == 2 && element_count(v) > 1;
}

// Every variable of the file with its shape, and the one record if exactly
// one variable could be one.
struct Listing {
  std::vector<std::string> shown_variables;
  std::size_t count = 0;
  std::vector<std::string> records;
  std::vector<std::string> names;  // every variable's, in the file's order
};

Listing variables_of(mat_t* mat) {
  Listing listing;
  Mat_Rewind(mat);
  while (matvar_t* raw = Mat_VarReadNextInfo(mat)) {
    Variable v(raw);
    if (v.var->name == nullptr) continue;
    listing.names.emplace_back(v.var->name);
    if (++listing.count <= LISTED_VARIABLES) {
      listing.shown_variables.push_back(shown(v.var->name) + " (" + shape_text(v.var) + ")");
    }
    if (could_be_a_record(v.var)) listing.records.emplace_back(v.var->name);
  }
  Mat_Rewind(mat);
  return listing;
}

std::string what_is_there(const Listing& listing) {
  if (listing.count == 0) return "it holds no variable that can be read";
  std::string text = "it holds ";
  for (std::size_t i = 0; i < listing.shown_variables.size(); ++i) text += (i ? ", " : "") + listing.shown_variables[i];
  if (listing.count > listing.shown_variables.size()) {
    text += " and " + count_text(static_cast<long long>(listing.count - listing.shown_variables.size())) + " more";
  }
  return text;
}

// Values of a class held by matio, as doubles.
template <typename T>
void widen(const unsigned char* bytes, std::size_t count, double* out) {
  for (std::size_t i = 0; i < count; ++i) {
    T value;
    std::memcpy(&value, bytes + i * sizeof(T), sizeof(T));
    out[i] = static_cast<double>(value);
  }
}

bool widen_class(matio_classes kind, const unsigned char* bytes, std::size_t count, double* out) {
  switch (kind) {
    case MAT_C_DOUBLE: widen<double>(bytes, count, out); return true;
    case MAT_C_SINGLE: widen<float>(bytes, count, out); return true;
    case MAT_C_INT8: widen<std::int8_t>(bytes, count, out); return true;
    case MAT_C_UINT8: widen<std::uint8_t>(bytes, count, out); return true;
    case MAT_C_INT16: widen<std::int16_t>(bytes, count, out); return true;
    case MAT_C_UINT16: widen<std::uint16_t>(bytes, count, out); return true;
    case MAT_C_INT32: widen<std::int32_t>(bytes, count, out); return true;
    case MAT_C_UINT32: widen<std::uint32_t>(bytes, count, out); return true;
    case MAT_C_INT64: widen<std::int64_t>(bytes, count, out); return true;
    case MAT_C_UINT64: widen<std::uint64_t>(bytes, count, out); return true;
    default: return false;
  }
}

std::size_t class_bytes(matio_classes kind) {
  switch (kind) {
    case MAT_C_DOUBLE: case MAT_C_INT64: case MAT_C_UINT64: return 8;
    case MAT_C_SINGLE: case MAT_C_INT32: case MAT_C_UINT32: return 4;
    case MAT_C_INT16: case MAT_C_UINT16: return 2;
    default: return 1;
  }
}

// The rate from a numeric scalar variable named for a rate or a time step.
struct RateFound {
  double rate_hz = 0;
  std::string where;
};

RateFound rate_variable(mat_t* mat) {
  RateFound found;
  Mat_Rewind(mat);
  while (matvar_t* raw = Mat_VarReadNextInfo(mat)) {
    Variable info(raw);
    if (info.var->name == nullptr || !is_numeric(info.var) || info.var->isComplex || element_count(info.var) != 1) continue;
    const bool rate = names_a_rate(info.var->name), step = names_a_time_step(info.var->name);
    if (!rate && !step) continue;
    Variable whole(Mat_VarRead(mat, info.var->name));
    if (whole.var == nullptr || whole.var->data == nullptr) continue;
    double value = 0;
    if (!widen_class(whole.var->class_type, static_cast<const unsigned char*>(whole.var->data), 1, &value)) continue;
    if (!(value > 0) || !std::isfinite(value)) continue;
    found.rate_hz = rate ? value : 1 / value;
    found.where = "variable \"" + shown(info.var->name) + "\"";
    break;
  }
  Mat_Rewind(mat);
  return found;
}

class MatlabSource : public SlabSource {
 public:
  MatlabSource(const std::filesystem::path& file, mat_t* mat, Variable&& var, double rate, double units_per_g)
      : mat_(mat), var_(std::move(var)) {
    info_.file = file;
    info_.kind = Mat_GetVersion(mat) == MAT_FT_MAT73 ? "MATLAB v7.3" : "MATLAB v5";
    info_.rate_hz = rate;
    const std::size_t rows = var_.var->dims[0], columns = var_.var->dims[1];
    // A row vector is one channel as a column vector is.
    row_vector_ = rows == 1;
    info_.frames = static_cast<long long>(row_vector_ ? columns : rows);
    info_.channel_names.assign(row_vector_ ? 1 : columns, "");
    units_per_g_ = units_per_g;
  }
  ~MatlabSource() override { Mat_Close(mat_); }
  MatlabSource(const MatlabSource&) = delete;
  MatlabSource& operator=(const MatlabSource&) = delete;

  bool open_scan(const std::string& note, Messages& messages, std::string& error) {
    info_.notes.push_back(note);
    return scan(messages, error);
  }

 protected:
  bool fetch(long long first, std::size_t count, std::vector<std::vector<double>>& out, std::string& why) override {
    const std::size_t width = class_bytes(var_.var->class_type);
    bytes_.resize(count * width);
    for (std::size_t c = 0; c < out.size(); ++c) {
      int start[2] = {static_cast<int>(first), static_cast<int>(c)};
      int stride[2] = {1, 1};
      int edge[2] = {static_cast<int>(count), 1};
      if (row_vector_) {
        std::swap(start[0], start[1]);
        std::swap(edge[0], edge[1]);
      }
      last_library_message().clear();
      if (Mat_VarReadData(mat_, var_.var, bytes_.data(), start, stride, edge) != 0 ||
          !widen_class(var_.var->class_type, bytes_.data(), count, out[c].data())) {
        why = library_says();
        return false;
      }
    }
    return true;
  }

 private:
  mat_t* mat_;
  Variable var_;
  bool row_vector_ = false;
  std::vector<unsigned char> bytes_;
};

// A v5 MAT-file's top level is a 128-byte header, then one data element
// per variable, each an 8-byte tag (type, byte count; in the byte order of
// the header's "IM"/"MI" at byte 126) and its bytes, uncompressed elements
// padded to 8 bytes (MATLAB's "MAT-File Format", v5). matio reads what a
// cut file still holds without a word, so the counts are held against the
// file's size here: the element that reaches beyond it, with its ordinal
// among the variables.
constexpr std::size_t V5_HEADER_BYTES = 128;
constexpr std::uint32_t V5_COMPRESSED = 15;  // miCOMPRESSED: not padded

struct CutElement {
  std::size_t ordinal = 0;
  unsigned long long claimed = 0, held = 0;
};

std::optional<CutElement> v5_element_beyond_end(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::error_code failed;
  const auto size = static_cast<unsigned long long>(std::filesystem::file_size(file, failed));
  char header[V5_HEADER_BYTES];
  if (failed || !in.read(header, V5_HEADER_BYTES)) return std::nullopt;
  const bool swap = (header[126] == 'M') != (std::endian::native == std::endian::big);
  unsigned long long at = V5_HEADER_BYTES;
  for (std::size_t ordinal = 0; at + 8 <= size; ++ordinal) {
    unsigned char tag[8];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(tag), 8)) return std::nullopt;
    auto word = [&](int k) {
      unsigned char b[4];
      std::memcpy(b, tag + 4 * k, 4);
      if (swap) std::reverse(b, b + 4);
      std::uint32_t w;
      std::memcpy(&w, b, 4);
      return w;
    };
    const std::uint32_t type = word(0), bytes = word(1);
    const unsigned long long padded = type == V5_COMPRESSED ? bytes : (bytes + 7ULL) / 8 * 8;
    if (at + 8 + bytes > size) return CutElement{ordinal, bytes, size - at - 8};
    at += 8 + padded;
  }
  return std::nullopt;
}

// matio addresses a slab with int indices.
constexpr std::size_t MAX_MATLAB_ELEMENTS_PER_DIMENSION = 0x7fffffff;

}  // namespace

std::unique_ptr<Source> open_matlab(const std::filesystem::path& file, const ReadOptions& options,
                                    Messages& messages, std::string& error) {
  quiet_library();
  const std::string name = shown(file.string());
  MatFile opened;
  opened.mat = Mat_Open(file.c_str(), MAT_ACC_RDONLY);
  if (opened.mat == nullptr) {
    error = "cannot read " + quoted(file) + " as a MATLAB file (damaged, cut short, or a version before v5?): " +
            library_says();
    return nullptr;
  }
  const Listing listing = variables_of(opened.mat);
  std::string variable = options.dataset.value_or("");
  if (!options.dataset) {
    if (listing.records.size() != 1) {
      error = name + ": give the variable with --dataset NAME; " + what_is_there(listing);
      return nullptr;
    }
    variable = listing.records.front();
  }
  Variable var(Mat_VarReadInfo(opened.mat, variable.c_str()));
  if (var.var == nullptr) {
    error = name + ": no variable \"" + shown(variable) + "\"; " + what_is_there(listing);
    return nullptr;
  }
  if (Mat_GetVersion(opened.mat) == MAT_FT_MAT5) {
    if (const std::optional<CutElement> cut = v5_element_beyond_end(file)) {
      const bool ours = cut->ordinal < listing.names.size() && listing.names[cut->ordinal] == variable;
      const std::string told = name + ": the data element of variable " +
                               (cut->ordinal < listing.names.size() ? "\"" + shown(listing.names[cut->ordinal]) + "\""
                                                                    : count_text(static_cast<long long>(cut->ordinal + 1))) +
                               " gives " + count_text(static_cast<long long>(cut->claimed)) + " bytes, the file holds " +
                               count_text(static_cast<long long>(cut->held)) + " (cut short?)";
      if (ours) {
        error = told + "; its samples cannot be placed";
        return nullptr;
      }
      messages.problem(told + "; that variable is not used");
    }
  }
  const std::string shape = shape_text(var.var);
  if (!is_numeric(var.var) || var.var->isComplex || var.var->rank != 2) {
    error = name + ": variable \"" + shown(variable) + "\" is " + shape +
            "; a record is real numbers, a vector or rows of samples with a column per channel";
    return nullptr;
  }
  const std::size_t rows = var.var->dims[0], columns = var.var->dims[1];
  if (rows == 0 || columns == 0) {
    error = name + ": variable \"" + shown(variable) + "\" holds no sample";
    return nullptr;
  }
  if (rows > 1 && columns > static_cast<std::size_t>(MAX_CHANNELS)) {
    error = name + ": variable \"" + shown(variable) + "\" is " + shape + ", " + count_text(static_cast<long long>(columns)) +
            " channels; kolmaren-record takes at most " + count_text(MAX_CHANNELS) +
            " channels in a record (a channel is a column: is the record written a channel per row?)";
    return nullptr;
  }
  if (std::max(rows, columns) > MAX_MATLAB_ELEMENTS_PER_DIMENSION) {
    error = name + ": variable \"" + shown(variable) + "\" is " + shape + ", longer than matio reads";
    return nullptr;
  }
  const RateFound found = rate_variable(opened.mat);
  double rate = 0;
  if (!settle_rate(found.rate_hz, options, name, "no scalar variable of a rate or time step", messages, rate, error)) {
    return nullptr;
  }
  const std::string note = "variable " + shown(variable) + " (" + shape + ")" +
                           (found.rate_hz > 0 ? ", rate from " + found.where : std::string());
  auto source = std::make_unique<MatlabSource>(file, opened.mat, std::move(var), rate, options.units_per_g);
  opened.mat = nullptr;  // the source closes it
  if (!source->open_scan(note, messages, error)) return nullptr;
  return source;
}

}  // namespace kolmaren::record
