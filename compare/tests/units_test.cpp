// kolmaren-compare --units si on runs and a mission that the kolmaren
// program makes: every value shown in SI is the G value shown without the
// option times the standard gravity (or its square for a PSD), the margins
// and damage ratios stay as they are, the CSV columns are named in SI, and
// no G unit is left in the summary or the report. Without the option, and
// with --units g, everything is as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::compare {
namespace {

namespace fs = std::filesystem;
using test_support::ChildResult;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// m/s² per G, the standard gravity, written here apart from the program's own.
constexpr double G_IN_M_PER_S2 = 9.80665;

const std::vector<std::pair<double, double>> PROFILE = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
const std::vector<std::pair<double, double>> QUIET = {{20, 0.002}, {80, 0.006}, {1000, 0.006}, {2000, 0.002}};

using CsvRow = std::map<std::string, std::string>;

// A CSV without quoted fields (the phases' names here hold no comma).
std::vector<CsvRow> read_csv(const fs::path& file, std::vector<std::string>* header = nullptr) {
  std::istringstream in(read_file(file));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  std::stringstream head(line);
  for (std::string name; std::getline(head, name, ',');) names.push_back(name);
  if (header != nullptr) *header = names;
  std::vector<CsvRow> rows;
  while (std::getline(in, line)) {
    CsvRow row;
    std::stringstream fields(line);
    std::size_t i = 0;
    for (std::string field; std::getline(fields, field, ',') && i < names.size(); ++i) row[names[i]] = field;
    rows.push_back(row);
  }
  return rows;
}

class CompareUnits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    test_support::KolmarenRun field;
    field.breakpoints = PROFILE;
    field.exponents = {4.0, 6.4};
    ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, at("field"), field), "");
    test_support::KolmarenRun test = field;
    for (auto& point : test.breakpoints) point.second *= 1.5;
    test.duration_s = 120.0;
    ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, at("test"), test), "");
    std::string quiet;
    for (const auto& [f, level] : QUIET) quiet += std::to_string(f) + " " + std::to_string(level) + "\n";
    write_file(at("quiet.psd"), quiet);
    write_file(at("life.toml"), "q = 10\nexponents = [4, 6.4]\n"
                                "[[phase]]\nname = \"take-off\"\nrun = \"field\"\nduration = 60\noccurrences = 2\n"
                                "[[phase]]\nname = \"cruise\"\npsd = \"quiet.psd\"\nduration = 3600\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path at(const std::string& name) { return dir_->path() / name; }
  static ChildResult compare_program(const std::vector<std::string>& args) {
    return test_support::run_child({.program = KOLMAREN_COMPARE_EXE, .args = args, .directory = dir_->path()});
  }
  static TempDir* dir_;
};

TempDir* CompareUnits::dir_ = nullptr;

double number(const CsvRow& row, const std::string& column) {
  const auto at = row.find(column);
  if (at == row.end()) {
    ADD_FAILURE() << "no column " << column;
    return NAN;
  }
  return std::stod(at->second);
}

// The table's CSV and the phases' CSV: each SI column is its G column times
// the standard gravity, each other column the same text.
TEST_F(CompareUnits, SiColumnsAreTheGColumnsTimesTheStandardGravity) {
  struct Case {
    std::vector<std::string> args;
    const char* csv_option;
    std::map<std::string, std::string> renamed;  // G column -> SI column
  };
  const std::vector<Case> cases = {
      {{"field", "test"},
       "--csv",
       {{"field_vrs_grms", "field_vrs_m_per_s2_rms"},
        {"test_vrs_grms", "test_vrs_m_per_s2_rms"},
        {"field_ers_g", "field_ers_m_per_s2"},
        {"test_ers_g", "test_ers_m_per_s2"}}},
      {{"--mission", "life.toml", "test"},
       "--phases-csv",
       {{"response_grms", "response_m_per_s2_rms"}, {"extreme_g", "extreme_m_per_s2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv_option);
    std::vector<std::string> g_args = c.args, si_args = c.args;
    g_args.insert(g_args.end(), {c.csv_option, "g.csv"});
    si_args.insert(si_args.end(), {c.csv_option, "si.csv", "--units", "si"});
    const ChildResult g = compare_program(g_args);
    const ChildResult si = compare_program(si_args);
    ASSERT_LE(g.status, 1) << g.err;
    EXPECT_EQ(si.status, g.status) << si.err;
    std::vector<std::string> g_header, si_header;
    const std::vector<CsvRow> g_rows = read_csv(at("g.csv"), &g_header);
    const std::vector<CsvRow> si_rows = read_csv(at("si.csv"), &si_header);
    ASSERT_EQ(si_rows.size(), g_rows.size());
    ASSERT_EQ(si_header.size(), g_header.size());
    ASSERT_GT(g_rows.size(), 100u);
    for (std::size_t k = 0; k < g_header.size(); ++k) {
      const auto renamed = c.renamed.find(g_header[k]);
      EXPECT_EQ(si_header[k], renamed == c.renamed.end() ? g_header[k] : renamed->second);
    }
    for (std::size_t i = 0; i < g_rows.size(); ++i) {
      for (const auto& [g_name, si_name] : c.renamed) {
        if (g_rows[i].at(g_name).empty()) {
          EXPECT_EQ(si_rows[i].at(si_name), "") << i;
          continue;
        }
        const double expected = number(g_rows[i], g_name) * G_IN_M_PER_S2;
        // Both written to ten digits.
        EXPECT_NEAR(number(si_rows[i], si_name), expected, 1e-9 * expected) << si_name << " row " << i;
      }
      for (const auto& [name, text] : g_rows[i]) {
        if (c.renamed.count(name) == 0) {
          EXPECT_EQ(si_rows[i].at(name), text) << name << " row " << i;
        }
      }
    }
  }
}

// The summary and its table in SI: the overall values and every phase's
// to four digits, the table's responses to five; margins as they were; no
// G unit left. --units g prints what no option prints.
TEST_F(CompareUnits, TheSummaryShowsSiValuesAndTheSameMargins) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"field", "test"}, std::vector<std::string>{"--mission", "life.toml", "test"}}) {
    SCOPED_TRACE(args[0]);
    const ChildResult g = compare_program(args);
    std::vector<std::string> with_g = args, with_si = args;
    with_g.insert(with_g.end(), {"--units", "g"});
    with_si.insert(with_si.end(), {"--units", "si"});
    EXPECT_EQ(compare_program(with_g).out, g.out);
    const ChildResult si = compare_program(with_si);
    ASSERT_EQ(si.status, g.status) << si.err;
    for (const char* g_unit : {"GRMS", "G²/Hz", "(G)"}) EXPECT_EQ(si.out.find(g_unit), std::string::npos) << g_unit;
    EXPECT_NE(si.out.find("(m/s² RMS)"), std::string::npos) << si.out;

    // Overall and phase levels: "overall 6.058 GRMS" -> "overall 59.41 m/s² RMS".
    const std::regex level(R"(([0-9.]+) GRMS)");
    std::vector<double> g_levels, si_levels;
    for (auto m = std::sregex_iterator(g.out.begin(), g.out.end(), level); m != std::sregex_iterator(); ++m) {
      g_levels.push_back(std::stod((*m)[1]));
    }
    const std::regex si_level(R"(([0-9.]+) m/s² RMS)");
    for (auto m = std::sregex_iterator(si.out.begin(), si.out.end(), si_level); m != std::sregex_iterator(); ++m) {
      si_levels.push_back(std::stod((*m)[1]));
    }
    ASSERT_EQ(si_levels.size(), g_levels.size());
    ASSERT_GE(g_levels.size(), 1u);
    for (std::size_t i = 0; i < g_levels.size(); ++i) {
      // Four digits of each, and of vrs.out's three decimals in G.
      EXPECT_NEAR(si_levels[i], g_levels[i] * G_IN_M_PER_S2, 1e-3 * si_levels[i] + 0.0005 * G_IN_M_PER_S2) << i;
    }

    // The table: its lines after the heading, the same in number; responses
    // times g to five digits, margins and ratios the same text.
    const auto table = [](const std::string& out) {
      std::vector<std::vector<std::string>> rows;
      std::istringstream in(out.substr(out.find("   fn (Hz)")));
      std::string line;
      std::getline(in, line);
      std::getline(in, line);
      while (std::getline(in, line)) {
        std::istringstream words(line);
        rows.emplace_back();
        for (std::string word; words >> word;) rows.back().push_back(word);
      }
      return rows;
    };
    const auto g_table = table(g.out), si_table = table(si.out);
    ASSERT_EQ(si_table.size(), g_table.size());
    for (std::size_t r = 0; r < g_table.size(); ++r) {
      ASSERT_EQ(si_table[r].size(), g_table[r].size()) << r;
      for (std::size_t k = 0; k < g_table[r].size(); ++k) {
        const bool response = k == 1 || k == 2 || k == 4 || k == 5;
        if (!response || g_table[r][k] == "n/a") {
          EXPECT_EQ(si_table[r][k], g_table[r][k]) << r << " " << k;
          continue;
        }
        const double expected = std::stod(g_table[r][k]) * G_IN_M_PER_S2;
        EXPECT_NEAR(std::stod(si_table[r][k]), expected, 1e-4 * expected) << r << " " << k;
      }
    }
  }
}

// The report in SI: its breakpoint levels are the G report's times g², its
// overall values the G ones times g, and neither its text nor its pictures
// say GRMS or G²/Hz.
TEST_F(CompareUnits, TheReportIsInSiThroughout) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"field", "test"}, std::vector<std::string>{"--mission", "life.toml", "test"}}) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> g_args = args, si_args = args;
    g_args.insert(g_args.end(), {"--report", "g.html"});
    si_args.insert(si_args.end(), {"--report", "si.html", "--units", "si"});
    ASSERT_LE(compare_program(g_args).status, 1);
    const ChildResult si = compare_program(si_args);
    ASSERT_LE(si.status, 1) << si.err;
    const std::string g_html = read_file(at("g.html"));
    const std::string si_html = read_file(at("si.html"));
    for (const char* g_unit : {"GRMS", "G²/Hz", "G&#178;/Hz", "(G)"}) {
      EXPECT_EQ(si_html.find(g_unit), std::string::npos) << g_unit;
    }
    if (KOLMAREN_COMPARE_DRAWS) {
      EXPECT_NE(si_html.find("Acceleration PSD ((m/s²)²/Hz)"), std::string::npos);
      EXPECT_NE(si_html.find("Response (m/s² RMS)"), std::string::npos);
      EXPECT_NE(g_html.find("Acceleration PSD (G²/Hz)"), std::string::npos);
    }
    // Table cells: "<td>350</td><td>0.04</td>" in G; the same frequencies
    // with levels times g² in SI.
    const std::regex cell(R"(<tr><td>([0-9.e+-]+)</td><td>([0-9.e+-]+)</td></tr>)");
    const auto levels = [&cell](const std::string& html) {
      std::vector<std::pair<double, double>> found;
      for (auto m = std::sregex_iterator(html.begin(), html.end(), cell); m != std::sregex_iterator(); ++m) {
        found.emplace_back(std::stod((*m)[1]), std::stod((*m)[2]));
      }
      return found;
    };
    const auto g_levels = levels(g_html), si_levels = levels(si_html);
    ASSERT_EQ(si_levels.size(), g_levels.size());
    ASSERT_GE(g_levels.size(), PROFILE.size());
    for (std::size_t i = 0; i < g_levels.size(); ++i) {
      EXPECT_EQ(si_levels[i].first, g_levels[i].first);
      const double expected = g_levels[i].second * G_IN_M_PER_S2 * G_IN_M_PER_S2;
      EXPECT_NEAR(si_levels[i].second, expected, 1e-5 * expected) << i;
    }
  }
}

}  // namespace
}  // namespace kolmaren::compare
