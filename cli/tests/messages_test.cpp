/*
 * Checks that printable() escapes control characters and bytes that are not valid UTF-8 while
 * keeping valid text, first on chosen cases, then on 20000 random byte strings judged by three
 * helpers: unescaped() reads the escapes back, valid_utf8() asks iconv, and has_terminal_control()
 * looks for controls. printable_lines() and at_line() are checked for keeping line breaks and
 * naming a file on one line.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>

#include "cli/messages.h"

namespace kolmaren::cli {
namespace {

struct Case {
  const char* what;
  std::string text;
  std::string shown;
};

TEST(Printable, ShowsControlsAndBrokenUtf8AsEscapes) {
  // U+009B is a control even though it is valid UTF-8, so both its bytes are escaped, while U+00A0
  // just above stays; overlong forms, surrogates, code points past U+10FFFF and cut sequences are
  // escaped byte by byte.
  const Case cases[] = {
      {"plain text", "field run 2", "field run 2"},
      {"ESC of a colour change", "a\x1b[31mb", "a\\x1b[31mb"},
      {"line breaks and tab", "a\nb\r\tc", "a\\nb\\r\\tc"},
      {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"backslash stays", "C:\\runs", "C:\\runs"},
      {"accents in UTF-8 stay", "d\xc3\xa9p\xc3\xb4t", "d\xc3\xa9p\xc3\xb4t"},
      {"three and four byte characters stay", "\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
      {"C1 CSI in UTF-8 (U+009B)", "a\xc2\x9b" "31m", "a\\xc2\\x9b31m"},
      {"U+00A0 just above C1 stays", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"Latin-1 byte alone", "d\xe9p", "d\\xe9p"},
      {"stray continuation byte", "\x80x", "\\x80x"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"surrogate half", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"cut at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"lead byte before ASCII", "\xe2x", "\\xe2x"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.what;
}

// Reads the escapes back: for text without a backslash of its own,
// printable() must lose nothing.
std::string unescaped(const std::string& shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      text += shown[i];
      continue;
    }
    // at() throws rather than reading past the end if a backslash comes last; only n, t, r and x
    // are understood, so the round trip fails if printable() emits any other escape.
    const char kind = shown.at(++i);
    if (kind == 'n') text += '\n';
    if (kind == 't') text += '\t';
    if (kind == 'r') text += '\r';
    if (kind == 'x') {
      // Two hex digits follow x, so \x1b gives byte 27; i += 2 skips them and the loop's ++i moves
      // past the last one.
      text += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return text;
}

// glibc's converter, which refuses what is not UTF-8.
bool valid_utf8(const std::string& text) {
  iconv_t converter = iconv_open("UTF-8", "UTF-8");
  std::string in = text;
  std::string out(text.size() * 4 + 4, '\0');
  char* from = in.data();
  std::size_t from_left = in.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  const std::size_t done = iconv(converter, &from, &from_left, &to, &to_left);
  iconv_close(converter);
  // iconv returns (size_t)-1 on an invalid or cut sequence; from_left == 0 also demands that every
  // input byte was consumed.
  return done != static_cast<std::size_t>(-1) && from_left == 0;
}

bool has_terminal_control(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // The two-byte UTF-8 form of U+0080 to U+009F, the C1 controls; at the end next is 0, so a
    // final lone 0xc2 does not match.
    if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) return true;
  }
  return false;
}

TEST(Printable, AnyBytesGiveValidUtf8WithoutControlsAndLoseNothing) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 40);
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      const int b = byte(random);
      // Backslashes are left out because unescaped() cannot tell a literal backslash from the
      // start of an escape.
      if (b != '\\') text += static_cast<char>(b);
    }
    const std::string shown = printable(text);
    ASSERT_TRUE(valid_utf8(shown)) << shown;
    ASSERT_FALSE(has_terminal_control(shown)) << shown;
    ASSERT_EQ(unescaped(shown), text) << shown;
  }
}

TEST(PrintableLines, KeepsLineBreaksOnly) {
  EXPECT_EQ(printable_lines("one \x1b[2J\ntwo\t\n"), "one \\x1b[2J\ntwo\\t\n");
  EXPECT_EQ(printable_lines(""), "");
  EXPECT_EQ(printable_lines("\n\n"), "\n\n");
}

TEST(AtLine, NamesTheFileOnOneLine) {
  EXPECT_EQ(at_line("runs/a\nb/vrs.txt", 12), "runs/a\\nb/vrs.txt line 12: ");
}

}  // namespace
}  // namespace kolmaren::cli
