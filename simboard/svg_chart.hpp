// A line chart as an SVG document: one or more series against a common x axis,
// with axes, ticks, grid, axis labels, a title and a legend.
#pragma once

#include <string>
#include <vector>

namespace simboard {

struct ChartSeries {
  std::string name;
  std::vector<double> x;
  std::vector<double> y;  // as many as x
};

struct Chart {
  std::string title;
  std::string x_label;
  std::string y_label;
  std::vector<ChartSeries> series;
};

std::string svg_chart(const Chart& chart);

}  // namespace simboard
