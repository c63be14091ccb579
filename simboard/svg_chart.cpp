/*
 * Builds a whole SVG document as one string. svg_chart first scans the series for the extent of
 * the data, from which Axis::around picks round-numbered axes. The grid, the tick labels and the
 * curves all map values to pixels through to_x and to_y, so they stay aligned. Later elements
 * paint over earlier ones, hence the order: background, grid, frame, curves, legend. Text taken
 * from the chart goes through escaped before it enters the markup.
 */
#include "svg_chart.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

namespace simboard {

namespace {

constexpr double kWidth = 1000;
constexpr double kHeight = 600;
constexpr double kLeft = 90;  // the plot area inside the margins
constexpr double kRight = kWidth - 30;
constexpr double kTop = 75;
constexpr double kBottom = kHeight - 65;
constexpr int kTargetTicks = 8;
constexpr double kHeadroom = 0.04;  // of the data's range, above and below it
constexpr std::array kColours = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};

// Covers element content and double-quoted attributes. A single quote passes unchanged, so an
// attribute holding this text must keep its double quotes.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// An axis from a multiple of a round step (1, 2 or 5 times a power of ten) at or
// below the data to one at or above it.
struct Axis {
  double low = 0;
  double high = 1;
  double step = 1;

  static Axis around(double min, double max) {
    // A flat range would make raw 0 and its logarithm infinite, so it is widened by one each way.
    if (min == max) {
      min -= 1;
      max += 1;
    }
    // The tick count is an aim, not a promise. For -108 to 108, raw is 27, magnitude 10 and normal
    // 2.7, which gives a step of 20; the ends move out to -120 and 120, making 12 intervals
    // instead of 8.
    const double raw = (max - min) / kTargetTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    const double step = (normal < 1.5 ? 1 : normal < 3 ? 2 : normal < 7 ? 5 : 10) * magnitude;
    return {std::floor(min / step) * step, std::ceil(max / step) * step, step};
  }
  // Counts intervals, so loops over the ticks run to i <= ticks(). Rounded because the quotient
  // can fall just short of a whole number, and truncation would then lose the last tick.
  int ticks() const { return static_cast<int>(std::lround((high - low) / step)); }
  double tick(int i) const { return low + i * step; }
  double fraction(double value) const { return (value - low) / (high - low); }
  std::string label(double value) const {
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 gives 1.3, rounded up
    // to 2.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    const std::string text = fmt::format("{:.{}f}", value, decimals);
    return text.find_first_not_of("-0.") == std::string::npos ? "0" : text;  // no "-0"
  }
};

double to_x(const Axis& axis, double value) { return kLeft + axis.fraction(value) * (kRight - kLeft); }
// SVG's y grows downwards, so the fraction is taken off the bottom edge: a quarter of the way up
// the axis lands at 535 - 0.25 * 460 = 420.
double to_y(const Axis& axis, double value) { return kBottom - axis.fraction(value) * (kBottom - kTop); }

// The points of a series; a point on the straight line through its neighbours
// adds nothing to the drawing and is left out.
std::string polyline_points(const ChartSeries& series, const Axis& x_axis, const Axis& y_axis) {
  std::string points;
  // Surplus values in the longer of the two vectors have no partner and are not drawn.
  const std::size_t n = std::min(series.x.size(), series.y.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && i + 1 < n) {
      // Cross product of the steps into and out of the point, zero when they are parallel. For
      // (0,0), (1,2), (2,4) it is 2 * 1 - 2 * 1 = 0, so the middle point is skipped. The
      // comparison is exact: a point off the line by a rounding error stays.
      const double cross = (series.y[i] - series.y[i - 1]) * (series.x[i + 1] - series.x[i]) -
                           (series.y[i + 1] - series.y[i]) * (series.x[i] - series.x[i - 1]);
      if (cross == 0) continue;
    }
    points += fmt::format("{}{:.1f},{:.1f}", points.empty() ? "" : " ", to_x(x_axis, series.x[i]),
                          to_y(y_axis, series.y[i]));
  }
  return points;
}

std::string grid_and_ticks(const Axis& x_axis, const Axis& y_axis) {
  std::string out = "<g font-size=\"13\" fill=\"#333\">\n";
  for (int i = 0; i <= x_axis.ticks(); ++i) {
    const double x = to_x(x_axis, x_axis.tick(i));
    out += fmt::format(
        "<line x1=\"{0:.1f}\" y1=\"{1}\" x2=\"{0:.1f}\" y2=\"{2}\" stroke=\"#e4e4e4\"/>"
        "<line x1=\"{0:.1f}\" y1=\"{2}\" x2=\"{0:.1f}\" y2=\"{3}\" stroke=\"#333\"/>"
        "<text x=\"{0:.1f}\" y=\"{4}\" text-anchor=\"middle\">{5}</text>\n",
        x, kTop, kBottom, kBottom + 6, kBottom + 22, x_axis.label(x_axis.tick(i)));
  }
  for (int i = 0; i <= y_axis.ticks(); ++i) {
    const double y = to_y(y_axis, y_axis.tick(i));
    // A computed tick may miss zero by a rounding error, so anything within half a step counts as
    // the zero line, which is drawn darker.
    const bool zero = std::abs(y_axis.tick(i)) < y_axis.step / 2;
    out += fmt::format(
        "<line x1=\"{1}\" y1=\"{0:.1f}\" x2=\"{2}\" y2=\"{0:.1f}\" stroke=\"{5}\"/>"
        "<line x1=\"{3}\" y1=\"{0:.1f}\" x2=\"{1}\" y2=\"{0:.1f}\" stroke=\"#333\"/>"
        "<text x=\"{4}\" y=\"{0:.1f}\" text-anchor=\"end\" dominant-baseline=\"middle\">{6}</text>\n",
        y, kLeft, kRight, kLeft - 6, kLeft - 10, zero ? "#b0b0b0" : "#e4e4e4", y_axis.label(y_axis.tick(i)));
  }
  return out + "</g>\n";
}

std::string legend(const Chart& chart) {
  constexpr double kSwatch = 24;
  constexpr double kCharWidth = 7.5;  // about, at font-size 13
  double width = 0;
  // Summed before drawing so that the row can end at the right margin. A four-letter name takes 24
  // + 6 + 30 + 18 = 78 units and, alone, starts at 970 - 78 = 892. The advance at the end of the
  // drawing loop must use the same sum, or the row shifts.
  for (const ChartSeries& s : chart.series) width += kSwatch + 6 + kCharWidth * static_cast<double>(s.name.size()) + 18;
  double x = kRight - width;
  const double y = kTop - 18;
  std::string out = "<g class=\"legend\" font-size=\"13\" fill=\"#333\">\n";
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const ChartSeries& s = chart.series[i];
    out += fmt::format(
        "<line x1=\"{0:.1f}\" y1=\"{1}\" x2=\"{2:.1f}\" y2=\"{1}\" stroke=\"{3}\" stroke-width=\"3\"/>"
        "<text x=\"{4:.1f}\" y=\"{1}\" dominant-baseline=\"middle\">{5}</text>\n",
        x, y, x + kSwatch, kColours[i % kColours.size()], x + kSwatch + 6, escaped(s.name));
    x += kSwatch + 6 + kCharWidth * static_cast<double>(s.name.size()) + 18;
  }
  return out + "</g>\n";
}

}  // namespace

std::string svg_chart(const Chart& chart) {
  // The extremes start inverted, so the first value replaces both; a minimum still above its
  // maximum means that nothing was seen.
  double x_min = std::numeric_limits<double>::infinity(), x_max = -x_min;
  double y_min = x_min, y_max = -x_min;
  for (const ChartSeries& s : chart.series) {
    for (double x : s.x) {
      x_min = std::min(x_min, x);
      x_max = std::max(x_max, x);
    }
    for (double y : s.y) {
      y_min = std::min(y_min, y);
      y_max = std::max(y_max, y);
    }
  }
  // Infinite extents would spoil every coordinate. With zeros Axis::around widens both axes to -1
  // to 1, and an empty chart still gets its grid.
  if (x_min > x_max) x_min = x_max = y_min = y_max = 0;  // no points at all
  const Axis x_axis = Axis::around(x_min, x_max);
  // Headroom, so that a wave's flat top never runs along the frame.
  const double headroom = (y_max - y_min) * kHeadroom;
  // A wave from -100 to 100 would otherwise fit its axis exactly and touch the frame; 8 units of
  // headroom push the axis out to -120 and 120.
  const Axis y_axis = Axis::around(y_min - headroom, y_max + headroom);

  std::string out = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
      "font-family=\"DejaVu Sans, Arial, sans-serif\">\n"
      "<title>{2}</title>\n"
      "<rect width=\"{0}\" height=\"{1}\" fill=\"white\"/>\n"
      "<text x=\"{3}\" y=\"32\" font-size=\"18\" font-weight=\"bold\" fill=\"#222\">{2}</text>\n",
      kWidth, kHeight, escaped(chart.title), kLeft);
  out += grid_and_ticks(x_axis, y_axis);
  out += fmt::format(
      "<rect x=\"{0}\" y=\"{1}\" width=\"{2}\" height=\"{3}\" fill=\"none\" stroke=\"#333\"/>\n"
      "<text x=\"{4}\" y=\"{5}\" font-size=\"14\" text-anchor=\"middle\" fill=\"#222\">{6}</text>\n"
      "<text transform=\"translate(22 {7}) rotate(-90)\" font-size=\"14\" text-anchor=\"middle\" "
      "fill=\"#222\">{8}</text>\n",
      kLeft, kTop, kRight - kLeft, kBottom - kTop, (kLeft + kRight) / 2, kHeight - 18, escaped(chart.x_label),
      (kTop + kBottom) / 2, escaped(chart.y_label));
  // Colours are picked by the same index as in legend, which ties each curve to its entry; they
  // repeat from the seventh series on.
  for (std::size_t i = 0; i < chart.series.size(); ++i)
    out += fmt::format(
        "<polyline class=\"series\" data-name=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"2\" "
        "stroke-linejoin=\"round\" points=\"{}\"/>\n",
        escaped(chart.series[i].name), kColours[i % kColours.size()],
        polyline_points(chart.series[i], x_axis, y_axis));
  out += legend(chart);
  return out + "</svg>\n";
}

}  // namespace simboard
