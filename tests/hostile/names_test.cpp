// Names that try to run a command, forge a line or recolour the terminal,
// end to end through every place a name reaches a page: run and record
// folders, mission phases, output names, the reports. Each row: no command
// ran, the picture was drawn with the name in it as text, and nothing the
// programs wrote to the terminal holds an ESC or the name's own line break.
// Then a gnuplot that never ends: every drawing program stops it at its
// time limit, names it and leaves nothing half-drawn.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/record_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

namespace fs = std::filesystem;

// Without a gnuplot that draws, this build has no kolmaren-plot and the
// other programs draw nothing: the tests skip.
#ifdef KOLMAREN_PLOT_EXE
const char* const PLOT = KOLMAREN_PLOT_EXE;
#else
const char* const PLOT = "";
#endif

// What a command smuggled in a name would leave in the working directory.
const char* const MARKER = "INJECTED";

const std::vector<std::pair<double, double>> FIELD_PSD = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
// Ten times the field's level everywhere: covers it by 10 dB, whatever the
// name of the run.
const std::vector<std::pair<double, double>> TEST_PSD = {{20, 0.1}, {80, 0.4}, {350, 0.4}, {2000, 0.07}};

struct Name {
  const char* label;  // the row's name in gtest's listing
  std::string text;   // the name itself
  std::string shown;  // as a terminal or a picture must show it, written out by hand
  bool valid_utf8;    // a mission file (TOML) can hold it
};

std::vector<Name> names() {
  return {
      {"backquote", "run`touch INJECTED`", "run`touch INJECTED`", true},
      {"dollar_parens", "run$(touch INJECTED)", "run$(touch INJECTED)", true},
      {"macro_at", "run @GPVAL_VERSION @x", "run @GPVAL_VERSION @x", true},
      {"single_quote_breakout", "run'.system('touch INJECTED').'", "run'.system('touch INJECTED').'", true},
      {"double_quote_breakout", "run\".system(\"touch INJECTED\").\"", "run\".system(\"touch INJECTED\").\"", true},
      {"newline", "run\nforged line", "run\\nforged line", true},
      {"escape", "run\x1b[31mred\x1b[0m", "run\\x1b[31mred\\x1b[0m", true},
      {"xml_markup", "R&D <i>x&amp;", "R&D <i>x&amp;", true},
      // gnuplot's enhanced text would take these as markup.
      {"enhanced_text_markup", "k@x_y^z{w}~a", "k@x_y^z{w}~a", true},
      {"accents", "d\xc3\xa9p\xc3\xb4t", "d\xc3\xa9p\xc3\xb4t", true},
      {"latin1_byte", "d\xe9p", "d\\xe9p", false},
  };
}

// ---- reading what the programs wrote ------------------------------------

std::string xml_unescaped(const std::string& text) {
  static const std::map<std::string, std::string> entities = {
      {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"#39", "'"}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
    const auto entity = end == std::string::npos ? entities.end() : entities.find(text.substr(i + 1, end - i - 1));
    if (entity == entities.end()) {
      out += text[i];
    } else {
      out += entity->second;
      i = end;
    }
  }
  return out;
}

// The text of every <text> and <title> element of an SVG (or of the SVGs
// inside an HTML page), markup inside them dropped and entities read back,
// one per line.
std::string svg_texts(const std::string& svg) {
  std::string texts;
  for (const std::string element : {"text", "title"}) {
    const std::string open = "<" + element;
    const std::string close = "</" + element + ">";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
      const std::size_t start = svg.find('>', at);
      const std::size_t end = svg.find(close, start);
      if (start == std::string::npos || end == std::string::npos) break;
      std::string inner;
      bool in_tag = false;
      for (char c : svg.substr(start + 1, end - start - 1)) {
        if (c == '<') in_tag = true;
        if (!in_tag) inner += c;
        if (c == '>') in_tag = false;
      }
      texts += xml_unescaped(inner) + "\n";
    }
  }
  return texts;
}

bool has_byte(const std::string& text, char byte) { return text.find(byte) != std::string::npos; }

// ---- the places a name goes ----------------------------------------------

struct Work {
  const TempDir& dir;
  const Name& name;
  fs::path at(const std::string& relative) const { return dir / relative; }
};

std::string make_run(const Work& w, const std::string& folder, const std::vector<std::pair<double, double>>& psd) {
  KolmarenRun run;
  run.breakpoints = psd;
  return make_kolmaren_run(KOLMAREN_BINARY, w.at(folder), run);
}

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string toml_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string psd_text(const std::vector<std::pair<double, double>>& psd, double scale) {
  std::string text;
  for (const auto& [f, level] : psd) text += std::to_string(f) + " " + std::to_string(level * scale) + "\n";
  return text;
}

// Two phases, one named by the row, each at a tenth of the field's level.
void write_mission(const Work& w) {
  write_file(w.at("quiet.psd"), psd_text(FIELD_PSD, 0.1));
  write_file(w.at("mission.toml"), "q = 10\nexponents = [4]\n\n[[phase]]\nname = " + toml_string(w.name.text) +
                                       "\npsd = \"quiet.psd\"\nduration = 60\n\n[[phase]]\nname = \"cruise\"\n"
                                       "psd = \"quiet.psd\"\nduration = 60\n");
}

struct Place {
  const char* label;
  bool needs_toml;
  // Makes the inputs; empty, or why they could not be made.
  std::function<std::string(const Work&)> prepare;
  std::string program;
  std::function<std::vector<std::string>(const Work&)> args;
  int status;
  // The file to look into for the name (an SVG, or an HTML page with its
  // pictures inline); the name must be in its text.
  std::function<fs::path(const Work&)> picture;
  bool name_in_picture;
};

std::vector<Place> places() {
  const auto field_named = [](const Work& w) { return make_run(w, w.name.text, FIELD_PSD); };
  const auto plain_field = [](const Work& w) { return make_run(w, "field", FIELD_PSD); };
  const auto mission_and_test = [](const Work& w) {
    write_mission(w);
    return make_run(w, "test", TEST_PSD);
  };
  const auto fixed = [](const char* file) { return [file](const Work& w) { return w.at(file); }; };
  std::vector<Place> list = {
      {"plot_run_folder", false, field_named, PLOT,
       [](const Work& w) { return std::vector<std::string>{"-o", "page.svg", w.name.text}; }, 0, fixed("page.svg"), true},
      {"plot_output_name", false, plain_field, PLOT,
       [](const Work& w) { return std::vector<std::string>{"-o", w.name.text + ".svg", "field"}; }, 0,
       [](const Work& w) { return w.at(w.name.text + ".svg"); }, false},
      {"plot_report", false, field_named, PLOT,
       [](const Work& w) { return std::vector<std::string>{"--report", "report.html", w.name.text}; }, 0,
       fixed("report.html"), true},
      {"plot_record_folder", false,
       [](const Work& w) {
         RecordRun record;
         // Two channels, so that each has a folder of its own name.
         record.channels = {{"a", FIELD_PSD, 1}, {"b", FIELD_PSD, 2}};
         record.samples_log2 = 12;
         record.options = {"--q", "10", "--exponents", "4", "--df", "16"};
         std::string error = make_record_run(KOLMAREN_RECORD_EXE, w.dir.path(), "rec", record);
         if (error.empty()) fs::rename(w.at("rec/a"), w.at(w.name.text));
         return error;
       },
       PLOT, [](const Work& w) { return std::vector<std::string>{"-o", "page.svg", w.name.text}; }, 0,
       fixed("page.svg"), true},
      {"compare_field_folder", false,
       [](const Work& w) {
         const std::string error = make_run(w, w.name.text, FIELD_PSD);
         return error.empty() ? make_run(w, "test", TEST_PSD) : error;
       },
       KOLMAREN_COMPARE_EXE, [](const Work& w) { return std::vector<std::string>{w.name.text, "test", "-o", "cmp.svg"}; },
       0, fixed("cmp.svg"), true},
      {"compare_output_name", false,
       [](const Work& w) {
         const std::string error = make_run(w, "field", FIELD_PSD);
         return error.empty() ? make_run(w, "test", TEST_PSD) : error;
       },
       KOLMAREN_COMPARE_EXE,
       [](const Work& w) { return std::vector<std::string>{"field", "test", "-o", w.name.text + ".svg"}; }, 0,
       [](const Work& w) { return w.at(w.name.text + ".svg"); }, false},
      {"compare_mission_phase", true, mission_and_test, KOLMAREN_COMPARE_EXE,
       [](const Work&) { return std::vector<std::string>{"--mission", "mission.toml", "test", "-o", "cmp.svg"}; }, 0,
       fixed("cmp.svg"), true},
      {"compare_mission_report", true, mission_and_test, KOLMAREN_COMPARE_EXE,
       [](const Work&) { return std::vector<std::string>{"--mission", "mission.toml", "test", "--report", "r.html"}; },
       0, fixed("r.html"), true},
      {"tailor_report_field", false, field_named, KOLMAREN_TAILOR_EXE,
       [](const Work& w) {
         return std::vector<std::string>{w.name.text, "--duration", "60", "--out-dir", "tailored", "--report", "r.html"};
       },
       0, fixed("r.html"), true},
      {"tailor_report_phase", true, [](const Work& w) { write_mission(w); return std::string(); }, KOLMAREN_TAILOR_EXE,
       [](const Work&) {
         return std::vector<std::string>{"--mission", "mission.toml", "--duration", "60", "--out-dir", "tailored",
                                         "--report", "r.html"};
       },
       0, fixed("r.html"), true},
      {"tailor_out_dir_and_report_name", false, plain_field, KOLMAREN_TAILOR_EXE,
       [](const Work& w) {
         return std::vector<std::string>{"field", "--duration", "60", "--out-dir", w.name.text, "--report",
                                         w.name.text + ".html"};
       },
       0, [](const Work& w) { return w.at(w.name.text + ".html"); }, false},
  };
  return list;
}

struct Row {
  std::string label;
  Name name;
  Place place;
};

bool has_control(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

std::vector<Row> rows() {
  std::vector<Row> list;
  for (const Place& place : places()) {
    for (const Name& name : names()) {
      // A mission file takes neither bytes outside UTF-8 nor, in a phase's
      // name, a control character: the mission reader refuses those names
      // (its own tests hold that), so they draw nothing here.
      if (place.needs_toml && (!name.valid_utf8 || has_control(name.text))) continue;
      list.push_back({std::string(place.label) + "_" + name.label, name, place});
    }
  }
  return list;
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }

class HostileName : public ::testing::TestWithParam<Row> {};

TEST_P(HostileName, RunsNothingDrawsTheNameAndKeepsTheTerminalClean) {
  if (*PLOT == '\0') GTEST_SKIP() << "this build draws no picture";
  const Row& row = GetParam();
  const TempDir dir;
  const Work work{dir, row.name};
  const std::string not_made = row.place.prepare(work);
  ASSERT_EQ(not_made, "");

  const ChildResult result = run_child(
      {.program = row.place.program, .args = row.place.args(work), .directory = dir.path(),
       .limit = std::chrono::seconds(120)});
  ASSERT_FALSE(result.timed_out);
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.status, row.place.status) << result.err;
  EXPECT_FALSE(fs::exists(dir / MARKER)) << "a command in the name ran";

  const std::string picture = read_file(row.place.picture(work));
  ASSERT_NE(picture.find("<svg"), std::string::npos) << "no picture drawn";
  if (row.place.name_in_picture) {
    EXPECT_NE(svg_texts(picture).find(row.name.shown), std::string::npos) << svg_texts(picture);
  }
  // XML holds neither a control character nor a byte outside UTF-8.
  EXPECT_FALSE(has_byte(picture, '\x1b'));
  if (!row.name.valid_utf8) {
    EXPECT_FALSE(has_byte(picture, '\xe9'));
  }

  for (const std::string* stream : {&result.out, &result.err}) {
    EXPECT_FALSE(has_byte(*stream, '\x1b')) << *stream;
    if (row.name.shown != row.name.text) {
      EXPECT_EQ(stream->find(row.name.text), std::string::npos) << "the name reached the terminal raw: " << *stream;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileName, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return row.param.label; });

// A phase and a run folder whose names would break a line or recolour the
// terminal, in the messages about them: every message stays one line.
TEST(HostileNameMessages, DamagedRunNamedOnOneLine) {
  if (*PLOT == '\0') GTEST_SKIP() << "this build has no kolmaren-plot";
  const TempDir dir;
  const std::string name = "broken\nrun\x1b[2J";
  KolmarenRun run;
  run.breakpoints = FIELD_PSD;
  ASSERT_EQ(make_kolmaren_run(KOLMAREN_BINARY, dir / name, run), "");
  fs::remove(dir / name / "vrs.txt");
  ASSERT_EQ(make_kolmaren_run(KOLMAREN_BINARY, dir / "field", run), "");
  struct Case {
    std::string program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {PLOT, {"-o", "page.svg", name, "field"}},
      {KOLMAREN_COMPARE_EXE, {name, "field"}},
      {KOLMAREN_TAILOR_EXE, {name, "--duration", "60", "--out-dir", "t"}},
      {KOLMAREN_SUMMARY_EXE, {name}},
  };
  for (const Case& c : cases) {
    const ChildResult result = run_child({.program = c.program, .args = c.args, .directory = dir.path()});
    ASSERT_TRUE(result.exited) << c.program;
    EXPECT_NE(result.status, 0) << c.program;
    // The message names the folder, shown on the line it belongs to.
    EXPECT_NE(result.err.find("broken\\nrun\\x1b[2J/vrs.txt"), std::string::npos) << c.program << ": " << result.err;
    EXPECT_FALSE(has_byte(result.err, '\x1b')) << c.program;
    EXPECT_EQ(result.err.find(name), std::string::npos) << c.program;
  }
}

// ---- a gnuplot that never ends ----------------------------------------

struct HangCase {
  const char* label;
  std::string program;
  std::vector<std::string> args;
  int status;
  const char* report;  // written without pictures, saying why; nullptr: none
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.label; }

class HangingGnuplot : public ::testing::TestWithParam<HangCase> {};

// Whether the process is gone (a zombie no one reaps is gone too).
bool ended(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST_P(HangingGnuplot, StoppedAtTheLimitNamedAndNothingLeft) {
  if (*PLOT == '\0') GTEST_SKIP() << "this build draws no picture";
  const HangCase& c = GetParam();
  const TempDir dir;
  const TempDir bin;
  // Takes the script and never ends, like a gnuplot waiting on a terminal;
  // what it started must end with it.
  write_file(bin / "gnuplot", "#!/bin/sh\nsleep 600 &\necho $! > " + (bin / "sleeper").string() + "\nwait\n");
  fs::permissions(bin / "gnuplot", fs::perms::owner_all);
  KolmarenRun run;
  run.breakpoints = FIELD_PSD;
  ASSERT_EQ(make_kolmaren_run(KOLMAREN_BINARY, dir / "field", run), "");
  run.breakpoints = TEST_PSD;
  ASSERT_EQ(make_kolmaren_run(KOLMAREN_BINARY, dir / "test", run), "");
  const std::vector<std::string> before = listing(dir.path());

  const auto started = std::chrono::steady_clock::now();
  const ChildResult result = run_child({.program = c.program,
                                        .args = c.args,
                                        .directory = dir.path(),
                                        .environment = {{"KOLMAREN_GNUPLOT", (bin / "gnuplot").string()},
                                                        {"KOLMAREN_GNUPLOT_TIMEOUT_S", "1"}},
                                        .limit = std::chrono::seconds(60)});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result.timed_out);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_NE(result.err.find("did not finish within 1 s and was stopped"), std::string::npos) << result.err;

  std::vector<std::string> expected = before;
  if (c.report != nullptr) {
    expected.push_back(c.report);
    std::sort(expected.begin(), expected.end());
    EXPECT_NE(read_file(dir / c.report).find("No picture: "), std::string::npos);
  }
  std::vector<std::string> after = listing(dir.path());
  std::sort(after.begin(), after.end());
  // Only the tailored run besides: no picture, no temporary file.
  after.erase(std::remove(after.begin(), after.end(), "tailored"), after.end());
  EXPECT_EQ(after, expected);

  const std::string sleeper = read_file(bin / "sleeper");
  ASSERT_FALSE(sleeper.empty()) << "the stand-in gnuplot never ran";
  const pid_t pid = static_cast<pid_t>(std::stol(sleeper));
  // A killed process takes a moment to be gone.
  for (int look = 0; look < 100 && !ended(pid); ++look) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(ended(pid)) << "what gnuplot started outlived it";
  if (!ended(pid)) ::kill(pid, SIGKILL);
}

std::vector<HangCase> hang_cases() {
  return {
      {"plot_picture", PLOT, {"-o", "page", "field"}, 1, nullptr},
      // The report does not wait a second time for a gnuplot that hung.
      {"plot_picture_and_report", PLOT, {"-o", "page", "--report", "r.html", "field"}, 1, "r.html"},
      {"plot_report", PLOT, {"--report", "r.html", "field"}, 1, "r.html"},
      {"compare_picture", KOLMAREN_COMPARE_EXE, {"field", "test", "-o", "cmp"}, 2, nullptr},
      {"compare_report", KOLMAREN_COMPARE_EXE, {"field", "test", "--report", "r.html"}, 0, "r.html"},
      {"tailor_report", KOLMAREN_TAILOR_EXE, {"field", "--duration", "60", "--out-dir", "tailored", "--report", "r.html"},
       0, "r.html"},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, HangingGnuplot, ::testing::ValuesIn(hang_cases()),
                         [](const ::testing::TestParamInfo<HangCase>& row) { return row.param.label; });

}  // namespace
}  // namespace kolmaren::test_support
