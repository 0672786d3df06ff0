/*
 * Builds the fatigue spectrum file name from Q and the exponent, takes such a name apart into its
 * texts and values, and tells a run's result files from other files. fatigue_file_name passes both
 * numbers through whole_part_int32, so each fits the fixed buffer. parse_fatigue_file_name first
 * checks matches_fatigue_pattern, which guarantees the prefix, suffix and "_b" it then strips and
 * splits on.
 */
#include "results/file_names.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "results/text.h"
#include "spectrum/analysis.h"

namespace kolmaren::results {
namespace {

constexpr std::string_view FATIGUE_PREFIX = "random_Q";
constexpr std::string_view FATIGUE_SUFFIX = ".txt";
constexpr std::string_view EXPONENT_MARK = "_b";

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "4" or "6p4" as a decimal number text.
std::optional<std::string> exponent_from_name(std::string_view text) {
  // Only the first 'p' splits, so "6p4" gives "6.4", while "6p" (empty fraction) and "6p4p1" (a
  // 'p' in the fraction) are refused.
  const std::size_t p = text.find('p');
  if (p == std::string_view::npos) {
    if (!all_digits(text)) return std::nullopt;
    return std::string(text);
  }
  const std::string_view whole = text.substr(0, p);
  const std::string_view fraction = text.substr(p + 1);
  if (!all_digits(whole) || !all_digits(fraction)) return std::nullopt;
  return std::string(whole) + "." + std::string(fraction);
}

}  // namespace

long whole_part_int32(double value) {
  if (std::isnan(value)) return 0;
  // The range checks run on the truncated double before the cast, so the cast never overflows:
  // 3.9e10 gives INT32_MAX and -7.8 gives -7.
  const double whole = std::trunc(value);
  if (whole >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (whole <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<long>(whole);
}

FatigueFileName fatigue_file_name(double q, double fatigue_exponent, int fatigue_choice) {
  // Only the menu answer 1 gives the exponent 4.0; every other answer is 6.4.
  const char* fraction = fatigue_choice == 1 ? "" : "p4";
  FatigueFileName name;
  std::snprintf(name.text, sizeof name.text, "random_Q%ld_b%ld%s.txt", whole_part_int32(q),
                whole_part_int32(fatigue_exponent), fraction);
  return name;
}

std::optional<FatigueName> parse_fatigue_file_name(std::string_view file_name) {
  if (!matches_fatigue_pattern(file_name)) return std::nullopt;
  file_name.remove_prefix(FATIGUE_PREFIX.size());
  file_name.remove_suffix(FATIGUE_SUFFIX.size());
  // The pattern check guarantees a "_b" here, so b is never npos; Q holds only digits and an
  // optional '-', so for a valid name the first "_b" is the exponent mark.
  const std::size_t b = file_name.find(EXPONENT_MARK);
  const std::string_view q = file_name.substr(0, b);
  const std::string_view q_digits = q.starts_with('-') ? q.substr(1) : q;
  const std::optional<std::string> exponent = exponent_from_name(file_name.substr(b + EXPONENT_MARK.size()));
  if (!all_digits(q_digits) || !exponent) return std::nullopt;

  FatigueName name{std::string(q), *exponent, 0, 0.0};
  // from_chars takes the leading '-' itself; a bare "-" was already refused because q_digits is
  // empty.
  if (std::from_chars(q.data(), q.data() + q.size(), name.q_value).ec != std::errc() ||
      name.q_value < INT32_MIN || name.q_value > INT32_MAX) {
    return std::nullopt;  // no name the writer gives
  }
  const std::optional<double> value = parse_number(*exponent);
  if (!value) return std::nullopt;
  name.exponent_value = *value;
  return name;
}

bool matches_fatigue_pattern(std::string_view file_name) {
  // The length check keeps the prefix and suffix from overlapping before the middle is cut out.
  if (file_name.size() < FATIGUE_PREFIX.size() + FATIGUE_SUFFIX.size() ||
      !file_name.starts_with(FATIGUE_PREFIX) || !file_name.ends_with(FATIGUE_SUFFIX)) {
    return false;
  }
  const std::string_view middle = file_name.substr(
      FATIGUE_PREFIX.size(), file_name.size() - FATIGUE_PREFIX.size() - FATIGUE_SUFFIX.size());
  return middle.find(EXPONENT_MARK) != std::string_view::npos;
}

std::optional<double> fatigue_constant(double fatigue_exponent) {
  // Exact comparison: an exponent gets a constant only when it equals one of the two exponent
  // constants exactly.
  if (fatigue_exponent == FATIGUE_EXPONENT_LOW) return FATIGUE_CONSTANT_LOW;
  if (fatigue_exponent == FATIGUE_EXPONENT_HIGH) return FATIGUE_CONSTANT_HIGH;
  return std::nullopt;
}

bool is_result_file_name(std::string_view file_name) {
  // The seven fixed names are tried first; anything else must match the fatigue pattern.
  for (const char* fixed : {A_PSD_FILE, A_INT_FILE, VRS_TXT_FILE, TSVRS_TXT_FILE, VRS_OUT_FILE, VRS_IN_FILE,
                            RD_VRS_TXT_FILE}) {
    if (file_name == fixed) return true;
  }
  return matches_fatigue_pattern(file_name);
}

}  // namespace kolmaren::results
