// The SVG chart's y axis: a round step (1, 2 or 5 times a power of ten) that puts
// about eight ticks across the data, and whole-number ticks for integers.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "svg_chart.hpp"

namespace {

// Finds the tick labels by the exact attributes the chart writes on them, so titles and other
// texts without that pair stay out. The labels come back in document order, and a change to the
// attributes or their order would leave the list empty.
std::vector<std::string> y_tick_labels(const std::string& svg) {
  const std::regex label(R"(text-anchor="end" dominant-baseline="middle">([^<]*)</text>)");
  std::vector<std::string> labels;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it)
    labels.push_back((*it)[1]);
  return labels;
}

// The labels are compared as a whole list, so their count, text and order must all match, lowest
// tick first.
struct AxisRow {
  const char* name;
  std::vector<double> y;
  std::vector<std::string> labels;
};

const AxisRow kAxes[] = {
    {"0 to 100: steps of 10 past the headroom", {0, 50, 100},
     {"-10", "0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "110"}},
    {"the plot signals: steps of 5000", {-15000, 0, 15000},
     {"-20000", "-15000", "-10000", "-5000", "0", "5000", "10000", "15000", "20000"}},
    {"flags of 0 and 1: the ticks 0 and 1 only", {0, 1, 1, 0}, {"0", "1"}},
    {"fractions: steps of 0.05 with two decimals", {0, 0.25, 0.5},
     {"-0.05", "0", "0.05", "0.10", "0.15", "0.20", "0.25", "0.30", "0.35", "0.40", "0.45", "0.50", "0.55"}},
    {"a constant integer: its own tick", {7, 7}, {"7"}},
};

TEST(SvgChartTest, YAxisStepsAndLabels) {
  for (const AxisRow& row : kAxes) {
    SCOPED_TRACE(row.name);
    std::vector<double> x;
    for (std::size_t i = 0; i < row.y.size(); ++i) x.push_back(static_cast<double>(i));
    // Each row passes the same "int", the fractions included, so the differences between the
    // expected labels come from the y values alone.
    const simboard::Chart chart{.title = "t", .x_label = "pass", .series = {{"s", "int", x, row.y}}};
    EXPECT_EQ(row.labels, y_tick_labels(simboard::svg_chart(chart)));
  }
}

}  // namespace
