// The readers of formats whose library was not found when kolmaren was
// built: such a file is refused with the package that reads it.
#include "record/source_parts.h"

namespace kolmaren::record {

#if !defined(KOLMAREN_HAVE_HDF5) || !defined(KOLMAREN_HAVE_MATIO)
namespace {

std::unique_ptr<Source> not_built(const std::filesystem::path& file, const char* format, const char* package,
                                  std::string& error) {
  error = quoted(file) + " is " + format + "; this kolmaren-record was built without " + package +
          " (scripts/install-packages.sh installs it; then build again)";
  return nullptr;
}

}  // namespace
#endif

#ifndef KOLMAREN_HAVE_HDF5
std::unique_ptr<Source> open_hdf5(const std::filesystem::path& file, const ReadOptions&, Messages&,
                                  std::string& error) {
  return not_built(file, "an HDF5 file", "libhdf5-dev", error);
}
#endif

#ifndef KOLMAREN_HAVE_MATIO
std::unique_ptr<Source> open_matlab(const std::filesystem::path& file, const ReadOptions&, Messages&,
                                    std::string& error) {
  return not_built(file, "a MATLAB file", "libmatio-dev", error);
}
#endif

}  // namespace kolmaren::record
