// HDF5 records through the HDF5 library (BSD-style licence, compatible with
// kolmaren's Apache-2.0): a dataset of one column (a channel) or of a column
// per channel, rows the samples; integers and floats of any width, converted
// by the library to double. The rate is an attribute of the dataset or of a
// group above it (a rate in Hz or a time step in s, by the names of
// names_a_rate and names_a_time_step), else --rate.
#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "record/source_parts.h"

namespace kolmaren::record {

namespace {

// Datasets named when the one asked for is not there, or when the file holds
// several and none was asked for.
constexpr std::size_t LISTED_DATASETS = 20;

// The library's own error stack is printed on standard error unless told
// not to; its innermost message is kept for ours instead.
void silence_library() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

// Callback of H5Ewalk2: keeps the description of the entry visited first (n == 0) when it has one,
// and returns 0 so the walk goes on.
herr_t keep_innermost(unsigned n, const H5E_error2_t* err, void* data) {
  auto* text = static_cast<std::string*>(data);
  if (n == 0 && err->desc != nullptr) *text = shown(err->desc);
  return 0;
}

// The stack is cleared after reading so that a later failure cannot report these entries again.
std::string library_says() {
  std::string text;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, keep_innermost, &text);
  H5Eclear2(H5E_DEFAULT);
  return text.empty() ? "the HDF5 library gives no reason" : "the HDF5 library says: " + text;
}

// An HDF5 identifier closed with the function its kind needs.
class Handle {
 public:
  Handle() = default;
  // close_ must match the kind of id, such as H5Dclose for a dataset or H5Fclose for a file.
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Handle() { reset(); }
  // The source is left invalid, so only one Handle ever closes the id.
  Handle(Handle&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = H5I_INVALID_HID; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = other.id_;
      close_ = other.close_;
      other.id_ = H5I_INVALID_HID;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  hid_t get() const { return id_; }
  // The library returns a negative id on failure, so a failed open reads as not valid.
  bool valid() const { return id_ >= 0; }

 private:
  void reset() {
    if (id_ >= 0 && close_ != nullptr) close_(id_);
    id_ = H5I_INVALID_HID;
  }
  hid_t id_ = H5I_INVALID_HID;
  herr_t (*close_)(hid_t) = nullptr;
};

// A dataset's extent as "1000x2 float" for the list of what a file holds.
std::string shape_text(hid_t file, const std::string& path) {
  // Opens the dataset by path again; any failure to open it gives "?".
  Handle set(H5Dopen2(file, path.c_str(), H5P_DEFAULT), H5Dclose);
  if (!set.valid()) return "?";
  Handle space(H5Dget_space(set.get()), H5Sclose);
  Handle type(H5Dget_type(set.get()), H5Tclose);
  hsize_t dims[H5S_MAX_RANK] = {};
  const int rank = H5Sget_simple_extent_dims(space.get(), dims, nullptr);
  std::string text;
  for (int d = 0; d < rank; ++d) text += (d ? "x" : "") + count_text(static_cast<long long>(dims[d]));
  // A negative rank, which means failure, leaves the text empty, and only the kind is appended.
  if (rank == 0) text = "scalar";
  const H5T_class_t kind = H5Tget_class(type.get());
  return text + (kind == H5T_FLOAT ? " float" : kind == H5T_INTEGER ? " integer" : " not numbers");
}

struct Listing {
  std::vector<std::string> paths;
  std::size_t count = 0;
};

// Callback of H5Ovisit2: counts every dataset but keeps the paths of only the first
// LISTED_DATASETS (20); names are relative to the root, so "/" is prepended.
herr_t list_dataset(hid_t, const char* name, const H5O_info_t* info, void* data) {
  if (info->type != H5O_TYPE_DATASET) return 0;
  auto* listing = static_cast<Listing*>(data);
  if (++listing->count <= LISTED_DATASETS) listing->paths.push_back("/" + std::string(name));
  return 0;
}

Listing datasets_of(hid_t file) {
  Listing listing;
  H5Ovisit2(file, H5_INDEX_NAME, H5_ITER_INC, list_dataset, &listing, H5O_INFO_BASIC);
  // The visit's outcome is not checked; its errors are cleared so they do not show up in a later
  // library_says.
  H5Eclear2(H5E_DEFAULT);
  return listing;
}

std::string what_is_there(hid_t file, const Listing& listing) {
  if (listing.count == 0) return "it holds no dataset";
  std::string text = "it holds ";
  for (std::size_t i = 0; i < listing.paths.size(); ++i) {
    text += (i ? ", " : "") + shown(listing.paths[i]) + " (" + shape_text(file, listing.paths[i]) + ")";
  }
  // Example: 23 datasets list 20 paths and end with "and 3 more".
  if (listing.count > listing.paths.size()) text += " and " + count_text(static_cast<long long>(listing.count - listing.paths.size())) + " more";
  return text;
}

// A numeric attribute's first value, or NaN.
double attribute_value(hid_t object, const char* name) {
  // Any failure, non-numeric type or empty extent gives NaN, which find_rate's !(value > 0)
  // rejects.
  Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  if (!attribute.valid()) return std::nan("");
  Handle type(H5Aget_type(attribute.get()), H5Tclose);
  const H5T_class_t kind = H5Tget_class(type.get());
  if (kind != H5T_FLOAT && kind != H5T_INTEGER) return std::nan("");
  Handle space(H5Aget_space(attribute.get()), H5Sclose);
  const hssize_t count = H5Sget_simple_extent_npoints(space.get());
  if (count < 1) return std::nan("");
  // H5Aread writes the whole attribute, so the buffer is sized to every point even though only the
  // first is used.
  std::vector<double> values(static_cast<std::size_t>(count));
  if (H5Aread(attribute.get(), H5T_NATIVE_DOUBLE, values.data()) < 0) return std::nan("");
  return values[0];
}

struct RateFound {
  double rate_hz = 0;
  std::string where;
};

// Callback of H5Aiterate2. Rate names are tried before time-step names; a step of 0.001 s gives
// 1000 Hz.
herr_t find_rate(hid_t object, const char* name, const H5A_info_t*, void* data) {
  auto* found = static_cast<RateFound*>(data);
  const double value = attribute_value(object, name);
  // Non-positive, NaN and infinite values are skipped, so a later attribute can still supply the
  // rate.
  if (!(value > 0) || !std::isfinite(value)) return 0;
  if (names_a_rate(name)) found->rate_hz = value;
  else if (names_a_time_step(name)) found->rate_hz = 1 / value;
  else return 0;
  found->where = name;
  return 1;  // stops the iteration
}

// The rate from the dataset's attributes, else from those of the groups
// above it, nearest first.
RateFound rate_attribute(hid_t file, std::string path) {
  RateFound found;
  for (;;) {
    // The loop climbs toward the root: "/a/b/c", then "/a/b", "/a", and finally "/".
    Handle object(H5Oopen(file, path.c_str(), H5P_DEFAULT), H5Oclose);
    if (object.valid()) {
      hsize_t index = 0;
      H5Aiterate2(object.get(), H5_INDEX_NAME, H5_ITER_INC, &index, find_rate, &found);
      if (found.rate_hz > 0) {
        // where, until now only the attribute's name, is rewritten to name the object it was found
        // on.
        found.where = "attribute \"" + shown(found.where) + "\" of " + shown(path);
        return found;
      }
    }
    if (path == "/" || path.empty()) break;
    const std::size_t slash = path.find_last_of('/');
    // A last slash at index 0 means the parent is the root; a path without any slash also goes to
    // the root.
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  // Failed opens and iterations on the way up leave errors on the stack; they are cleared here.
  H5Eclear2(H5E_DEFAULT);
  return found;
}

// Keeps the file and dataset open for as long as the source lives; set_ is declared after h5_, so
// it is closed before the file.
class Hdf5Source : public SlabSource {
 public:
  Hdf5Source(const std::filesystem::path& file, Handle&& h5, Handle&& set, int rank, hsize_t rows,
             hsize_t columns, double units_per_g)
      : h5_(std::move(h5)), set_(std::move(set)), rank_(rank), columns_(columns) {
    info_.file = file;
    info_.kind = "HDF5";
    info_.frames = static_cast<long long>(rows);
    // One empty channel name per column.
    info_.channel_names.assign(static_cast<std::size_t>(columns), "");
    units_per_g_ = units_per_g;
  }
  // Must come after set_rate, since the base class's scan reads the record through fetch.
  bool open_scan(Messages& messages, std::string& error) { return scan(messages, error); }
  void set_rate(double rate) { info_.rate_hz = rate; }
  void add_note(std::string note) { info_.notes.push_back(std::move(note)); }

 protected:
  // Reads rows first .. first + count − 1 of every column as doubles, the library converting
  // integers. out must already hold columns_ vectors of at least count values.
  bool fetch(long long first, std::size_t count, std::vector<std::vector<double>>& out, std::string& why) override {
    Handle space(H5Dget_space(set_.get()), H5Sclose);
    const hsize_t start[2] = {static_cast<hsize_t>(first), 0};
    // For a rank-1 dataset only the first element is used, and columns_ is then 1.
    const hsize_t extent[2] = {count, columns_};
    Handle memory(H5Screate_simple(rank_, extent, nullptr), H5Sclose);
    buffer_.resize(count * columns_);
    if (!space.valid() || !memory.valid() ||
        H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0 ||
        H5Dread(set_.get(), H5T_NATIVE_DOUBLE, memory.get(), space.get(), H5P_DEFAULT, buffer_.data()) < 0) {
      why = library_says();
      return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
      // Transposes the row-major buffer, sample by sample across columns, into one vector per
      // channel.
      for (std::size_t c = 0; c < columns_; ++c) out[c][i] = buffer_[i * columns_ + c];
    }
    return true;
  }

 private:
  Handle h5_, set_;
  int rank_;  // the dataset's: 1 (one channel) or 2
  hsize_t columns_;
  std::vector<double> buffer_;
};

}  // namespace

std::unique_ptr<Source> open_hdf5(const std::filesystem::path& file, const ReadOptions& options,
                                  Messages& messages, std::string& error) {
  // Checks run in order: open, list, choose the dataset, then its type, rank, columns, rows and
  // rate; the source is built and scanned only after all of them pass.
  silence_library();
  const std::string name = shown(file.string());
  Handle h5(H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!h5.valid()) {
    error = "cannot read " + quoted(file) + " as an HDF5 file (damaged or cut short?): " + library_says();
    return nullptr;
  }
  std::string path = options.dataset.value_or("");
  const Listing listing = datasets_of(h5.get());
  if (!options.dataset) {
    // Without --dataset, a file holding zero or several datasets is refused, with the list of what
    // it holds.
    if (listing.count != 1) {
      error = name + ": give the dataset with --dataset PATH; " + what_is_there(h5.get(), listing);
      return nullptr;
    }
    path = listing.paths.front();
  }
  Handle set(H5Dopen2(h5.get(), path.c_str(), H5P_DEFAULT), H5Dclose);
  // A failed open leaves entries on the stack; they are cleared, since this message does not use
  // them.
  H5Eclear2(H5E_DEFAULT);
  if (!set.valid()) {
    error = name + ": no dataset \"" + shown(path) + "\"; " + what_is_there(h5.get(), listing);
    return nullptr;
  }
  Handle type(H5Dget_type(set.get()), H5Tclose);
  const H5T_class_t kind = H5Tget_class(type.get());
  if (kind != H5T_FLOAT && kind != H5T_INTEGER) {
    error = name + ": dataset \"" + shown(path) + "\" does not hold numbers";
    return nullptr;
  }
  Handle space(H5Dget_space(set.get()), H5Sclose);
  hsize_t dims[H5S_MAX_RANK] = {};
  // A failed query returns a negative rank and falls into the rank error below.
  const int rank = H5Sget_simple_extent_dims(space.get(), dims, nullptr);
  const std::string shape = shape_text(h5.get(), path);
  if (rank < 1 || rank > 2) {
    error = name + ": dataset \"" + shown(path) + "\" is " + shape +
            "; a record is one column, or rows of samples with a column per channel";
    return nullptr;
  }
  const hsize_t rows = dims[0];
  const hsize_t columns = rank == 1 ? 1 : dims[1];
  // The column limit is checked before emptiness, so a dataset written a channel per row is named
  // as such.
  if (columns > static_cast<hsize_t>(MAX_CHANNELS)) {
    error = name + ": dataset \"" + shown(path) + "\" is " + shape + ", " + count_text(static_cast<long long>(columns)) +
            " channels; kolmaren-record takes at most " + count_text(MAX_CHANNELS) +
            " channels in a record (a channel is a column: is the dataset written a channel per row?)";
    return nullptr;
  }
  if (rows == 0 || columns == 0) {
    error = name + ": dataset \"" + shown(path) + "\" holds no sample";
    return nullptr;
  }
  // found.rate_hz stays 0 when no attribute supplied a rate; settle_rate receives the text that
  // describes that case.
  const RateFound found = rate_attribute(h5.get(), path);
  double rate = 0;
  if (!settle_rate(found.rate_hz, options, name, "no rate or time step attribute on \"" + shown(path) +
                                                     "\" or a group above it",
                   messages, rate, error)) {
    return nullptr;
  }
  // The file and dataset handles move into the source, so they close with it, including when a
  // later step fails.
  auto source = std::make_unique<Hdf5Source>(file, std::move(h5), std::move(set), rank, rows, columns,
                                             options.units_per_g);
  source->set_rate(rate);
  source->add_note("dataset " + shown(path) + " (" + shape + ")" +
                   (found.rate_hz > 0 ? ", rate from its " + found.where : std::string()));
  // A failed scan destroys the source, which closes the dataset and the file.
  if (!source->open_scan(messages, error)) return nullptr;
  return source;
}

}  // namespace kolmaren::record
