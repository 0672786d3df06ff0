/*
 * Reads what gnuplot wrote into an SVG page by plain text search, not by XML parsing. svg_curves
 * finds each gnuplot_plot_ group and measures how far it reaches with group_end, which counts
 * nested g elements. For data groups it also counts path vertices and markers. svg_texts gathers
 * the characters of each text element with tags stripped and entities decoded, and png_size reads
 * the image size from the first 24 bytes of a PNG file.
 */
#include "plot/tests/svg_probe.h"

#include <cstdint>
#include <cstring>

#include "tests/support/files.h"

namespace kolmaren::plot::testing {
namespace {

constexpr std::string_view GROUP_START = "<g id=\"gnuplot_plot_";

// End of the <g> element starting at `start`, nested groups included.
std::size_t group_end(const std::string& svg, std::size_t start) {
  // Depth rises at each "<g" found before the next "</g>" and falls at each "</g>". The end
  // returned is just past the "</g>" that brings depth back to 0. When no closing tag is left, the
  // rest of the text counts as the group.
  int depth = 0;
  std::size_t pos = start;
  while (pos < svg.size()) {
    const std::size_t open = svg.find("<g", pos);
    const std::size_t close = svg.find("</g>", pos);
    if (close == std::string::npos) return svg.size();
    if (open != std::string::npos && open < close) {
      ++depth;
      pos = open + 2;
    } else {
      if (--depth == 0) return close + 4;
      pos = close + 4;
    }
  }
  return svg.size();
}

std::string between(const std::string& text, const std::string& left, const std::string& right,
                    std::size_t from = 0) {
  // The right delimiter is looked for only after the left one. The result is empty when either is
  // missing, just as when the text between them is empty.
  const std::size_t a = text.find(left, from);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(right, a + left.size());
  if (b == std::string::npos) return {};
  return text.substr(a + left.size(), b - a - left.size());
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // Counts non-overlapping occurrences, since each search resumes past the end of the previous
  // match.
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

// Points in every d='...' path attribute of the group.
int path_vertices(const std::string& group) {
  int n = 0;
  for (std::size_t pos = group.find(" d='"); pos != std::string::npos; pos = group.find(" d='", pos + 4)) {
    const std::string d = between(group, " d='", "'", pos);
    // Each M (move) or L (line) command counts as one vertex, so d='M1,2 L3,4 L5,6' gives 3.
    n += count(d, "M") + count(d, "L");
  }
  return n;
}

std::string unescape(std::string text) {
  // "&amp;" is replaced last so that "&amp;lt;" becomes "&lt;" rather than "<". Each search
  // resumes after the inserted character, so that character is not scanned again.
  const std::pair<std::string, std::string> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    for (std::size_t pos = text.find(entity); pos != std::string::npos; pos = text.find(entity, pos + plain.size())) {
      text.replace(pos, entity.size(), plain);
    }
  }
  return text;
}

std::string strip_tags(const std::string& text) {
  std::string plain;
  bool in_tag = false;
  // The '<' is marked before the copy check and the '>' cleared after it, so both brackets are
  // dropped along with everything between them.
  for (char c : text) {
    if (c == '<') in_tag = true;
    if (!in_tag) plain += c;
    if (c == '>') in_tag = false;
  }
  return unescape(plain);
}

}  // namespace

std::vector<SvgCurve> svg_curves(const std::string& svg) {
  std::vector<SvgCurve> curves;
  for (std::size_t pos = svg.find(GROUP_START); pos != std::string::npos; pos = svg.find(GROUP_START, pos + 1)) {
    // The id is the text after the prefix up to the closing quote, e.g. "1a". An empty id means
    // the quote was not found, and the group is skipped.
    const std::string id = between(svg, GROUP_START.data(), "\"", pos);
    if (id.empty()) continue;
    std::string title = unescape(between(svg, "<title>", "</title>", pos));
    // A data group's title is its own id, which starts with gnuplot_plot_; rfind at position 0 is
    // a prefix test. Any other title marks a legend entry.
    const bool legend = title.rfind("gnuplot_plot_", 0) != 0;  // a legend entry; data goes without title
    if (!legend) title.clear();
    const std::string group = svg.substr(pos, group_end(svg, pos) - pos);
    // The panel is the id's last character minus 'a', so "2b" gives panel 1. The colour is the
    // stroke of the group's first path. vertices and markers stay 0 for legend entries.
    SvgCurve curve{title, id.back() - 'a', 0, 0, between(group, "<path stroke='", "'"), legend};
    if (!legend) {
      curve.vertices = path_vertices(group);
      curve.markers = count(group, "<use ");
    }
    curves.push_back(curve);
  }
  return curves;
}

std::vector<std::string> svg_texts(const std::string& svg) {
  std::vector<std::string> texts;
  // Stops at the first text element that has no '>' or no closing tag after it.
  for (std::size_t pos = svg.find("<text"); pos != std::string::npos; pos = svg.find("<text", pos + 5)) {
    const std::size_t open_end = svg.find('>', pos);
    const std::size_t close = svg.find("</text>", open_end);
    if (open_end == std::string::npos || close == std::string::npos) break;
    texts.push_back(strip_tags(svg.substr(open_end + 1, close - open_end - 1)));
  }
  return texts;
}

PngSize png_size(const std::filesystem::path& file) {
  // Bytes 0-7 are the signature and bytes 12-15 the chunk type "IHDR". Bytes 16-19 and 20-23 hold
  // the width and the height, each big-endian. A file shorter than 24 bytes, or with any other
  // signature or first chunk, gives zeros.
  const std::string start = test_support::read_file(file).substr(0, 24);
  if (start.size() < 24) return {};
  unsigned char header[24] = {};
  std::memcpy(header, start.data(), sizeof header);
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (int i = 0; i < 8; ++i) {
    if (header[i] != signature[i]) return {};
  }
  if (std::string(reinterpret_cast<char*>(header + 12), 4) != "IHDR") return {};
  const auto big_endian = [&](int at) {
    return static_cast<int>((std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
                            (std::uint32_t{header[at + 2]} << 8) | std::uint32_t{header[at + 3]});
  };
  return {big_endian(16), big_endian(20)};
}

}  // namespace kolmaren::plot::testing
