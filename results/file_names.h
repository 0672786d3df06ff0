// The names of a run's result files, and the rule that names the fatigue
// spectrum file from Q and the fatigue exponent, both ways: kolmaren writes
// with fatigue_file_name and every reader takes the name apart with
// parse_fatigue_file_name, so the two cannot drift apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolmaren::results {

inline constexpr const char* A_PSD_FILE = "a.psd";
inline constexpr const char* A_INT_FILE = "a.int";
inline constexpr const char* VRS_TXT_FILE = "vrs.txt";
inline constexpr const char* TSVRS_TXT_FILE = "tsvrs.txt";
inline constexpr const char* VRS_OUT_FILE = "vrs.out";
inline constexpr const char* VRS_IN_FILE = "vrs.in";
inline constexpr const char* RD_VRS_TXT_FILE = "rd_vrs.txt";

// Whether a file name is one of a run's result files: the seven fixed names
// or the fatigue pattern random_Q*_b*.txt.
bool is_result_file_name(std::string_view file_name);

// Integer part of a value, cut toward zero, as a signed 32-bit number.
// Values beyond that range (and infinities) saturate; not a number gives 0,
// so the text always stays a decimal integer of at most 11 characters.
long whole_part_int32(double value);

// "random_Q" + 11 + "_b" + 11 + "p4" + ".txt" characters and the terminator.
inline constexpr int FATIGUE_NAME_CAPACITY = 40;

struct FatigueFileName {
  char text[FATIGUE_NAME_CAPACITY];
  const char* c_str() const { return text; }
};

// random_Q<Q>_b<exponent>.txt, e.g. random_Q10_b4.txt or random_Q10_b6p4.txt:
// the whole parts of Q and of the exponent, and "p4" after the exponent when
// the menu answer was anything but 1 (which is exactly when it is 6.4).
FatigueFileName fatigue_file_name(double q, double fatigue_exponent, int fatigue_choice);

// What a fatigue file's name says, the exponent's 'p' read as the decimal
// point (b6p4 is 6.4).
struct FatigueName {
  std::string q;         // as in the name, e.g. "-10"
  std::string exponent;  // with a decimal point, e.g. "6.4"
  long q_value = 0;      // the whole part of the run's Q
  double exponent_value = 0.0;
};

std::optional<FatigueName> parse_fatigue_file_name(std::string_view file_name);

// The shell pattern random_Q*_b*.txt, which also takes names that
// parse_fatigue_file_name does not understand.
bool matches_fatigue_pattern(std::string_view file_name);

// The fatigue constant kolmaren pairs with an exponent: 8.0 with 4.0 and
// 65.93 with 6.4; nullopt for an exponent kolmaren does not offer.
std::optional<double> fatigue_constant(double fatigue_exponent);

}  // namespace kolmaren::results
