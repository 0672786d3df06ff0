// Reading and writing whole files in tests, byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kolmaren::test_support {

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Creates or replaces the file; the folders above it are created too.
void write_file(const std::filesystem::path& path, const std::string& text);

int count_lines(const std::string& text);

// Names of the entries of a directory, sorted.
std::vector<std::string> listing(const std::filesystem::path& dir);

}  // namespace kolmaren::test_support
