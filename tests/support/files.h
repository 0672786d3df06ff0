// Reading and writing whole files in tests, byte for byte.
#pragma once

#include <filesystem>
#include <map>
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

// What a directory holds, byte for byte, by relative path: each entry's
// kind and contents (a regular file's bytes, a link's target), read without
// following links or opening anything else (a FIFO would wait). Two equal
// snapshots: nothing was created, removed, replaced or changed inside.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

}  // namespace kolmaren::test_support
