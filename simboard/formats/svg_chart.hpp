// A line chart as an SVG document: one or more series against a common x axis,
// with axes, ticks, grid, axis labels, a title and a legend. Series whose ranges
// differ by more than ten times get a lane each, with a y axis of its own, so a
// small one is not drawn as a flat line beside a large one. The x axis runs from
// the first x to the last; each y axis is labelled with its series' types.
#pragma once

#include <string>
#include <vector>

namespace simboard {

struct ChartSeries {
  std::string name;
  std::string type;  // the variable's type, as the y axis names it
  std::vector<double> x;
  std::vector<double> y;  // as many as x
  bool steps = false;  // each value holds until the next x (bytes, flags), not a line between them
};

struct Chart {
  std::string title;
  std::string x_label;
  std::vector<ChartSeries> series;
};

std::string svg_chart(const Chart& chart);

}  // namespace simboard
