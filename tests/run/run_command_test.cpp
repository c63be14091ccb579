// `simboard run` as a user runs it: the real binary on the real image, its watch
// table, the VCD and SVG files it writes, and its failures, which leave no file.
// One file for the one command; its cases share the run-and-read helpers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_directory.hpp"
#include "simboard_process.hpp"
#include "vcd_reader.hpp"

namespace {

using run_test::file_text;
using run_test::Outcome;
using run_test::run_simboard;
using run_test::ScratchDirectory;

constexpr const char* kImage = SHOWCASE_IMAGE;

// One run of 1000 passes with every output, shared by the tests that read it.
class RunOutputsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory = std::make_unique<ScratchDirectory>();
    outcome = run_simboard({"run", kImage, "--load", "0x10004", "--secondary", "--passes", "1000", "--watch",
                            "vshortrecord,flags,vbfield,background::bcnt2", "--vcd", *directory / "signals.vcd",
                            "--svg", *directory / "plot.svg", "--array-svg",
                            "sinewave=" + (*directory / "sinewave.svg").string(), "--array-svg",
                            "flags=" + (*directory / "flags.svg").string()});
  }
  static void TearDownTestSuite() { directory.reset(); }
  void SetUp() override { ASSERT_EQ(0, outcome.status) << outcome.err; }

  static inline std::unique_ptr<ScratchDirectory> directory;
  static inline Outcome outcome;
};

struct PlotRow {
  std::uint64_t pass;
  std::int64_t plot1;
  std::int64_t plot2;
};

// Values after each pass (pass 0: before the first); the triangle turns after
// pass 499 and 999, the square wave flips at pass 500 and 1000.
constexpr PlotRow kPlotValues[] = {
    {0, -15000, 0},        {1, -14940, 25000},     {2, -14880, 25000},     {499, 14940, 25000},
    {500, 14880, -25000},  {999, -15060, -25000},  {1000, -15000, 25000},
};

// The plot signals as integers of their width, at every pass to the last.
void expect_plot_signals(const run_test::VcdDump& dump) {
  std::vector<std::string> declared;
  for (const auto& [code, v] : dump.variables) declared.push_back(fmt::format("{} {} {}", v.type, v.width, v.name));
  std::ranges::sort(declared);
  EXPECT_EQ((std::vector<std::string>{"integer 16 plot1", "integer 16 plot2"}), declared);
  EXPECT_EQ(1000u, dump.changes.rbegin()->first);
  for (const PlotRow& row : kPlotValues) {
    SCOPED_TRACE(row.pass);
    EXPECT_EQ(row.plot1, dump.value_at("plot1", row.pass));
    EXPECT_EQ(row.plot2, dump.value_at("plot2", row.pass));
  }
}

TEST_F(RunOutputsTest, DumpsThePlotSignalsAtEveryPass) {
  const std::string text = file_text(*directory / "signals.vcd");
  const auto dump = run_test::read_vcd(text);
  ASSERT_TRUE(dump) << "not a value change dump";
  EXPECT_EQ("1 s", dump->timescale);
  EXPECT_NE(std::string::npos, text.find("$comment one time unit (1 s) is one loop pass"));
  expect_plot_signals(*dump);
}

// GTKWave's converter to its FST format is the reader of record; it exits 0 on
// any input, so what it read is converted back and compared.
TEST_F(RunOutputsTest, GtkwaveReadsTheDumpAsWritten) {
  if (std::system("command -v vcd2fst > /dev/null && command -v fst2vcd > /dev/null") != 0)
    GTEST_SKIP() << "GTKWave's vcd2fst is not installed (tools/install-deps test)";
  const ScratchDirectory scratch;
  const std::string to_fst = fmt::format("vcd2fst {} {} > /dev/null", run_test::quoted_for_shell(*directory / "signals.vcd"),
                                         run_test::quoted_for_shell(scratch / "signals.fst"));
  const std::string back = fmt::format("fst2vcd {} > {}", run_test::quoted_for_shell(scratch / "signals.fst"),
                                       run_test::quoted_for_shell(scratch / "back.vcd"));
  ASSERT_EQ(0, std::system(to_fst.c_str()));
  ASSERT_EQ(0, std::system(back.c_str()));
  const auto dump = run_test::read_vcd(file_text(scratch / "back.vcd"));
  ASSERT_TRUE(dump) << file_text(scratch / "back.vcd").substr(0, 1000);
  expect_plot_signals(*dump);
}

// The saved view beside the dump opens it and shows each signal as an analog trace
// in signed decimal (GTKWave's flags: analog step 0x8000, signed 0x400, decimal 0x4,
// right-justified 0x20), over the whole run.
TEST_F(RunOutputsTest, WritesAGtkwaveViewBesideTheDump) {
  const std::string view = file_text(*directory / "signals.gtkw");
  const std::string dump = std::filesystem::absolute(*directory / "signals.vcd").string();
  EXPECT_NE(std::string::npos, view.find(fmt::format("[dumpfile] \"{}\"\n", dump))) << view;
  for (const char* name : {"plot1", "plot2"})
    EXPECT_NE(std::string::npos, view.find(fmt::format("@8424\nshowcase.{}\n", name))) << name << "\n" << view;
}

bool well_formed_xml(const std::filesystem::path& file) {
  const std::string command = "xmllint --noout " + run_test::quoted_for_shell(file) + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

struct Point {
  double x;
  double y;
};

// The points of the polyline drawn for `series` in an SVG chart. Plain string
// search: libstdc++'s regex recurses once per character and overflows the stack on
// a polyline of thousands of points.
std::vector<Point> series_points(const std::string& svg, const std::string& series) {
  const std::size_t element = svg.find("<polyline class=\"series\" data-name=\"" + series + "\"");
  if (element == std::string::npos) return {};
  const std::string attribute = " points=\"";
  const std::size_t start = svg.find(attribute, element);
  if (start == std::string::npos) return {};
  const std::size_t first = start + attribute.size();
  std::istringstream text(svg.substr(first, svg.find('"', first) - first));
  std::vector<Point> points;
  double x = 0, y = 0;
  char comma = 0;
  while (text >> x >> comma >> y) points.push_back({x, y});
  return points;
}

std::vector<double> series_heights(const std::string& svg, const std::string& series) {
  std::vector<double> heights;
  for (const Point& p : series_points(svg, series)) heights.push_back(p.y);
  return heights;
}

// The texts of the y axes' labels, top to bottom.
std::vector<std::string> y_labels(const std::string& svg) {
  std::vector<std::string> labels;
  for (std::size_t at = 0; (at = svg.find("<text class=\"y-label\"", at)) != std::string::npos; ++at) {
    const std::size_t text = svg.find('>', at) + 1;
    labels.push_back(svg.substr(text, svg.find('<', text) - text));
  }
  return labels;
}

constexpr double kPlotLeft = 90;  // where svg_chart puts the x axis's ends
constexpr double kPlotRight = 970;

TEST_F(RunOutputsTest, PlotsBothSignalsInAWellFormedSvg) {
  const auto file = *directory / "plot.svg";
  EXPECT_TRUE(well_formed_xml(file));
  const std::string svg = file_text(file);
  for (const char* name : {"plot1", "plot2"}) EXPECT_NE(std::string::npos, svg.find(fmt::format(">{}</text>", name))) << name;
  EXPECT_EQ((std::vector<std::string>{"short int"}), y_labels(svg));  // ranges within 10x: one axis

  const auto triangle = series_heights(svg, "plot1");
  const auto square = series_heights(svg, "plot2");
  ASSERT_GE(triangle.size(), 4u);  // its corners at least
  ASSERT_GE(square.size(), 4u);
  // y grows downwards: the square wave's +-25000 lie outside the triangle's range.
  EXPECT_LT(std::ranges::min(square), std::ranges::min(triangle));
  EXPECT_GT(std::ranges::max(square), std::ranges::max(triangle));
}

TEST_F(RunOutputsTest, PlotsTheSineTableToItsLastIndex) {
  const auto file = *directory / "sinewave.svg";
  EXPECT_TRUE(well_formed_xml(file));
  const std::string svg = file_text(file);
  const auto points = series_points(svg, "sinewave");
  ASSERT_GE(points.size(), 600u);  // hardly a straight stretch in it
  EXPECT_EQ(kPlotLeft, points.front().x);
  EXPECT_EQ(kPlotRight, points.back().x);  // index 629 at the axis's end
  EXPECT_EQ((std::vector<std::string>{"short int"}), y_labels(svg));
}

// A byte array is drawn in steps: every segment level or upright, and there are
// as many levels as runs of equal flags.
TEST_F(RunOutputsTest, PlotsAByteArrayAsSteps) {
  const std::string svg = file_text(*directory / "flags.svg");
  const auto points = series_points(svg, "flags");
  ASSERT_GE(points.size(), 2u);
  for (std::size_t i = 1; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(points[i].x == points[i - 1].x || points[i].y == points[i - 1].y);
  }
  // 1110110110100110010 after the sieve: 12 runs, each a level segment but the last,
  // the drop at index 18 where the axis ends.
  std::size_t levels = 0;
  for (std::size_t i = 1; i < points.size(); ++i) levels += points[i].y == points[i - 1].y;
  EXPECT_EQ(11u, levels);
  EXPECT_EQ(kPlotRight, points.back().x);
  EXPECT_EQ((std::vector<std::string>{"char"}), y_labels(svg));
}

// mcount climbs by one a pass, plot2 swings by 50000: far apart, each gets a lane
// with its own axis, so mcount's line rises across its lane instead of lying flat.
TEST(RunSvgTest, SignalsWhoseRangesDifferTenfoldGetALaneEach) {
  const ScratchDirectory directory;
  const Outcome outcome = run_simboard({"run", kImage, "--passes", "200", "--signals", "mcount,plot2", "--svg",
                                        (directory / "lanes.svg").string()});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  const std::string svg = file_text(directory / "lanes.svg");
  EXPECT_EQ((std::vector<std::string>{"int", "short int"}), y_labels(svg));
  const auto counter = series_heights(svg, "mcount");
  const auto square = series_heights(svg, "plot2");
  ASSERT_FALSE(counter.empty());
  ASSERT_FALSE(square.empty());
  EXPECT_LT(std::ranges::max(counter), std::ranges::min(square));  // mcount's lane above plot2's
  EXPECT_GT(counter.front() - counter.back(), 109);  // it climbs over half of its lane's 218 pixels
}

struct TableRow {
  const char* name;
  const char* type;
  const char* value;
};

constexpr TableRow kWatched[] = {
    {"vshortrecord", "struct shortrecord", "{x = 1000, y = 1001}"},
    {"flags", "char [19]", R"("\001\001\001\000\001\001\000\001\001\000\001\000\000\001\001\000\000\001")"},
    {"vbfield", "struct bfield",
     R"({a = -1, b = -1, c = -1, d = -1, e = -1, f = -1, g = -1, h = -1, i = -1, j = -1, k = 1, l = 3, m = 65535, n = -1, o = 255 '\377', p = -1, q = 63 '?', r = 1 '\001'})"},
};

// The table's rows with their columns (two spaces or more apart) as "a|b|c".
std::vector<std::string> table_rows(const std::string& out) {
  std::vector<std::string> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) rows.push_back(std::regex_replace(line, std::regex(" {2,}"), "|"));
  return rows;
}

TEST_F(RunOutputsTest, ShowsTheWatchedVariablesInATable) {
  const auto rows = table_rows(outcome.out);
  EXPECT_NE(rows.end(), std::ranges::find(rows, "name|type|value")) << outcome.out;
  for (const TableRow& row : kWatched) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(rows.end(), std::ranges::find(rows, fmt::format("{}|{}|{}", row.name, row.type, row.value))) << outcome.out;
  }
  EXPECT_NE(std::string::npos, outcome.out.find("\npasses      1000\n")) << outcome.out;
  EXPECT_NE(std::string::npos, outcome.out.find("\nflags set   11 of 19\n")) << outcome.out;
  EXPECT_NE(std::string::npos, outcome.out.find("\ncore 1      running\n")) << outcome.out;
}

// Core 1 waits at its entry unless --secondary releases it; the table says which.
TEST(RunCommandTest, SaysWhetherCore1WasReleased) {
  const Outcome held = run_simboard({"run", kImage, "--passes", "3"});
  ASSERT_EQ(0, held.status) << held.err;
  EXPECT_NE(std::string::npos, held.out.find("\ncore 1      not released (--secondary releases it)\n")) << held.out;
  const Outcome released = run_simboard({"run", kImage, "--passes", "3", "--secondary"});
  ASSERT_EQ(0, released.status) << released.err;
  EXPECT_NE(std::string::npos, released.out.find("\ncore 1      running\n")) << released.out;
}

struct FailureRow {
  const char* prepared;              // made in the directory first: "file" or "dir/", or nothing
  std::array<const char*, 4> args;   // {dir} stands for the directory
  const char* error;
};

// Plan: names that do not resolve or do not fit their option, output paths that
// cannot be created; each with a good output beside it that must not appear.
constexpr FailureRow kFailures[] = {
    {"", {"--watch", "plot1,nosuch"}, "no variable 'nosuch' in the image"},
    {"", {"--watch", "func2::nosuch"}, "no variable 'func2::nosuch' in the image"},
    {"", {"--signals", "vshortrecord", "--vcd", "{dir}/s.vcd"}, "--signals: 'vshortrecord' is a struct shortrecord, not an integer"},
    {"", {"--signals", "vshortrecord"}, "--signals: 'vshortrecord' is a struct shortrecord, not an integer"},  // no plot asked for
    {"", {"--signals", "nosuch"}, "no variable 'nosuch' in the image"},
    {"", {"--array-svg", "plot1={dir}/p.svg"}, "--array-svg: 'plot1' is a short int, not an array of integers"},
    {"", {"--array-svg", "mcount={dir}/m.svg"}, "--array-svg: 'mcount' is an int, not an array of integers"},
    {"", {"--signals", "plot1,vuint,vfloat"}, "--signals: 'vfloat' is a float, not an integer"},
    {"", {"--vcd", "{dir}/missing/s.vcd"}, "cannot write {dir}/missing/s.vcd: No such file or directory"},
    {"file", {"--svg", "{dir}/file/p.svg"}, "cannot write {dir}/file/p.svg: Not a directory"},
    {"dir/", {"--vcd", "{dir}/dir"}, "cannot write {dir}/dir: Is a directory"},
    {"", {"--vcd", "{dir}/same", "--svg", "{dir}/same"}, "{dir}/same is named as more than one output"},
};

std::string in_directory(std::string text, const ScratchDirectory& directory) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, directory.path().string());
  return text;
}

TEST(RunCommandTest, FailsWithOneLineAndWritesNothing) {
  for (const FailureRow& row : kFailures) {
    SCOPED_TRACE(row.error);
    const ScratchDirectory directory;
    const std::string prepared = row.prepared;
    if (prepared.ends_with("/")) std::filesystem::create_directory(directory / prepared);
    else if (!prepared.empty()) std::ofstream(directory / prepared) << "keep";

    std::vector<std::string> args = {"run", kImage, "--passes", "20",
                                     "--array-svg", in_directory("sinewave={dir}/good.svg", directory)};
    for (const char* a : row.args)
      if (a) args.push_back(in_directory(a, directory));
    const Outcome outcome = run_simboard(args);

    EXPECT_NE(0, outcome.status);
    EXPECT_EQ(in_directory(fmt::format("simboard: {}\n", row.error), directory), outcome.err);
    EXPECT_EQ("", outcome.out);
    std::vector<std::string> expected_entries;
    if (!prepared.empty()) expected_entries.push_back(prepared.substr(0, prepared.find('/')));
    EXPECT_EQ(expected_entries, directory.entries());  // no output, no temporary file
  }
}

}  // namespace

// Deterministic runs with both cores: the second core's counter, in the table and
// sampled at every pass into the dump and the plot, comes out the same each time.
TEST(RunCommandTest, DeterministicRunsWithBothCoresAreIdentical) {
  std::vector<std::string> outputs;
  for (int run = 0; run < 2; ++run) {
    const ScratchDirectory directory;
    const Outcome outcome =
        run_simboard({"run", kImage, "--secondary", "--deterministic", "--passes", "1500", "--watch",
                      "mcount,background::bcnt1", "--signals", "plot2,background::bcnt1", "--vcd",
                      directory / "signals.vcd", "--svg", directory / "plot.svg"});
    ASSERT_EQ(0, outcome.status) << outcome.err;
    std::string out = outcome.out;
    const std::string dir = directory.path().string();
    for (std::size_t at; (at = out.find(dir)) != std::string::npos;) out.replace(at, dir.size(), "{dir}");
    outputs.push_back(out + file_text(directory / "signals.vcd") + file_text(directory / "plot.svg"));
  }
  EXPECT_NE(std::string::npos, outputs[0].find("background::bcnt1"));
  EXPECT_EQ(outputs[0], outputs[1]);
}
