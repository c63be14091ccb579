/*
 * Draws a chart as one SVG text. svg_chart first fixes the geometry: an x axis shared by all
 * series, and lanes, which are bands with a y axis of their own. Every later step maps data to
 * pixels through these with to_x and to_y. Grid, frames and axes are written before the curves,
 * because SVG paints in document order and the curves have to lie on top.
 */
#include "svg_chart.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace simboard {

namespace {

constexpr double kWidth = 1000;
constexpr double kHeight = 600;
// With the margins below, the plot area spans 90 to 970 across and 75 to 535 down.
constexpr double kLeft = 90;  // the plot area inside the margins
constexpr double kRight = kWidth - 30;
constexpr double kTop = 75;
constexpr double kBottom = kHeight - 65;
constexpr double kLaneGap = 24;
constexpr double kLaneRangeRatio = 10;  // ranges further apart than this get a lane each
constexpr int kTargetTicks = 8;
constexpr double kHeadroom = 0.04;  // of the data's range, above and below it
constexpr double kMinimumIntegerMargin = 0.1;  // above and below integers on a unit step
// Picked by a series' index in the chart, modulo the count, both for the curve and in the legend,
// so the two match even when lanes split the series up.
constexpr std::array kColours = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};

// The result goes into element text and into a quoted attribute, hence the double quote among the
// replacements.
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

// An axis from low to high with ticks at the multiples of a round step (1, 2 or 5
// times a power of ten) between them.
struct Axis {
  double low = 0;
  double high = 1;
  double step = 1;

  // Needs max above min, as the logarithm of 0 is not finite; both callers deal with equal ends
  // first. `ticks` is a target, not a promise: 0 to 100 with 8 ticks gives a raw step of 12.5,
  // which is 1.25 times 10 and becomes 10.
  static double round_step(double min, double max, int ticks) {
    const double raw = (max - min) / ticks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    return (normal < 1.5 ? 1 : normal < 3 ? 2 : normal < 7 ? 5 : 10) * magnitude;
  }
  // From a tick at or below min to one at or above max.
  static Axis around(double min, double max, int ticks) {
    // A constant series has no range to divide, so a value of 5 gets 4 to 6.
    if (min == max) {
      min -= 1;
      max += 1;
    }
    const double step = round_step(min, max, ticks);
    // For -4 to 104 with 8 ticks the step is 10 and the axis runs from -10 to 110.
    return {std::floor(min / step) * step, std::ceil(max / step) * step, step};
  }
  // From min to max exactly.
  static Axis spanning(double min, double max, int ticks) {
    // A single x value has no span of its own, so the axis is widened around it.
    if (min == max) return around(min, max, ticks);
    return {min, max, round_step(min, max, ticks)};
  }
  std::vector<double> ticks() const {
    std::vector<double> at;
    // The small tolerance at both ends keeps a tick that rounding has pushed just past the edge.
    // On an axis from 90 to 150 with step 20 the first tick is 100.
    for (double t = std::ceil(low / step - 1e-9) * step; t <= high + step * 1e-9; t += step) at.push_back(t);
    return at;
  }
  // 0 at low and 1 at high; the two must differ.
  double fraction(double value) const { return (value - low) / (high - low); }
  std::string label(double value) const {
    // Just enough decimals to tell neighbouring ticks apart: none for a step of 5, one for 0.5,
    // two for 0.02.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    const std::string text = fmt::format("{:.{}f}", value, decimals);
    return text.find_first_not_of("-0.") == std::string::npos ? "0" : text;  // no "-0"
  }
};

// A horizontal band of the plot area with its own y axis and the series drawn in it.
struct Lane {
  double top = kTop;
  double bottom = kBottom;
  Axis y;
  std::vector<std::size_t> series;  // indexes into the chart's series
};

// An empty list counts as 0 to 0, since minmax needs at least one value.
std::pair<double, double> value_range(const std::vector<double>& values) {
  if (values.empty()) return {0, 0};
  const auto [low, high] = std::ranges::minmax(values);
  return {low, high};
}

double range_width(const ChartSeries& series) {
  const auto [low, high] = value_range(series.y);
  return high - low;
}

// True for a lane without values as well.
bool integral(const Chart& chart, const Lane& lane) {
  for (std::size_t i : lane.series)
    for (double y : chart.series[i].y)
      if (y != std::floor(y)) return false;
  return true;
}

// One lane for all series, or one each when the widest range is more than ten times
// the narrowest (a constant series counts as a range of 1).
std::vector<Lane> lanes_for(const Chart& chart) {
  std::vector<double> widths;
  for (const ChartSeries& s : chart.series) widths.push_back(std::max(range_width(s), 1.0));
  // Ranges of 3 and 30 share a lane, because 30 is not more than 10 times 3; ranges of 3 and 31
  // get one each.
  const bool apart = !widths.empty() && std::ranges::max(widths) > kLaneRangeRatio * std::ranges::min(widths);
  std::vector<Lane> lanes;
  if (apart) {
    for (std::size_t i = 0; i < chart.series.size(); ++i) lanes.push_back({0, 0, {}, {i}});
  } else {
    // A chart without series still gets this lane, so the division below and lanes.back() in
    // x_grid_and_ticks have one to work on.
    lanes.push_back({0, 0, {}, {}});
    for (std::size_t i = 0; i < chart.series.size(); ++i) lanes[0].series.push_back(i);
  }
  // The gaps are taken off before the area is shared out. Two lanes are (460 - 24) / 2 = 218 high,
  // the first from 75 to 293 and the second from 317 to 535.
  const double height = (kBottom - kTop - kLaneGap * static_cast<double>(lanes.size() - 1)) /
                        static_cast<double>(lanes.size());
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    Lane& lane = lanes[l];
    lane.top = kTop + static_cast<double>(l) * (height + kLaneGap);
    lane.bottom = lane.top + height;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (std::size_t i : lane.series) {
      const auto [series_low, series_high] = value_range(chart.series[i].y);
      low = std::min(low, series_low);
      high = std::max(high, series_high);
    }
    // Only a lane without series leaves the infinities in place.
    if (low > high) low = high = 0;
    const double headroom = (high - low) * kHeadroom;  // a wave's flat top never runs along the frame
    // Lanes share the tick target: two aim for 4 ticks each, and from four lanes on the target
    // stays at 2.
    lane.y = Axis::around(low - headroom, high + headroom, std::max(2, static_cast<int>(kTargetTicks / lanes.size())));
    // Integers between ticks mean nothing: flags of 0 and 1 get the ticks 0 and 1.
    if (lane.y.step < 1 && integral(chart, lane)) {
      // For flags of 0 and 1 the headroom is 0.04, so the margin is 0.1 and the axis runs from
      // -0.1 to 1.1. The ends are no longer multiples of the step, but ticks() starts at the first
      // multiple inside.
      const double margin = std::max(headroom, kMinimumIntegerMargin);
      lane.y = {low - margin, high + margin, 1};
    }
  }
  return lanes;
}

double to_x(const Axis& axis, double value) { return kLeft + axis.fraction(value) * (kRight - kLeft); }
// SVG's y grows downwards, so a higher value is taken off the lane's bottom.
double to_y(const Lane& lane, double value) { return lane.bottom - lane.y.fraction(value) * (lane.bottom - lane.top); }

// The corners of a series in data space: its points, or for steps each value held
// until the next x.
std::vector<std::pair<double, double>> corners(const ChartSeries& series) {
  std::vector<std::pair<double, double>> out;
  const std::size_t n = std::min(series.x.size(), series.y.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The extra corner carries the old value to the new x: (0,3) and (1,5) become (0,3), (1,3),
    // (1,5).
    if (series.steps && i > 0) out.emplace_back(series.x[i], series.y[i - 1]);
    out.emplace_back(series.x[i], series.y[i]);
  }
  return out;
}

// The polyline's points; a corner on the straight line through its neighbours adds
// nothing to the drawing and is left out.
std::string polyline_points(const ChartSeries& series, const Axis& x_axis, const Lane& lane) {
  const auto at = corners(series);
  std::string points;
  for (std::size_t i = 0; i < at.size(); ++i) {
    // The first and last corners are always kept, as they have only one neighbour.
    if (i > 0 && i + 1 < at.size()) {
      const auto [x0, y0] = at[i - 1];
      const auto [x1, y1] = at[i];
      const auto [x2, y2] = at[i + 1];
      // Compares the slopes on both sides by cross-multiplying, which needs no division and so
      // also works for the upright edges of steps. For (0,0), (1,2), (2,4) both products are 2 and
      // the middle corner goes.
      if ((y1 - y0) * (x2 - x1) == (y2 - y1) * (x1 - x0)) continue;
    }
    points += fmt::format("{}{:.1f},{:.1f}", points.empty() ? "" : " ", to_x(x_axis, at[i].first),
                          to_y(lane, at[i].second));
  }
  return points;
}

// The types of a lane's series, each once, for its y axis label.
std::string type_label(const Chart& chart, const Lane& lane) {
  std::vector<std::string> types;
  for (std::size_t i : lane.series)
    if (std::ranges::find(types, chart.series[i].type) == types.end()) types.push_back(chart.series[i].type);
  std::string label;
  for (const std::string& type : types) label += (label.empty() ? "" : ", ") + type;
  return label;
}

// Grid lines are drawn lane by lane, which leaves the gaps between lanes blank; the tick marks and
// labels appear once, under the last lane.
std::string x_grid_and_ticks(const Axis& x_axis, const std::vector<Lane>& lanes) {
  std::string out = "<g font-size=\"13\" fill=\"#333\">\n";
  const double bottom = lanes.back().bottom;
  for (double tick : x_axis.ticks()) {
    const double x = to_x(x_axis, tick);
    for (const Lane& lane : lanes)
      out += fmt::format("<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{0:.1f}\" y2=\"{2:.1f}\" stroke=\"#e4e4e4\"/>", x,
                         lane.top, lane.bottom);
    out += fmt::format(
        "<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{0:.1f}\" y2=\"{2:.1f}\" stroke=\"#333\"/>"
        "<text x=\"{0:.1f}\" y=\"{3:.1f}\" text-anchor=\"middle\">{4}</text>\n",
        x, bottom, bottom + 6, bottom + 22, x_axis.label(tick));
  }
  return out + "</g>\n";
}

std::string lane_axis(const Chart& chart, const Lane& lane) {
  std::string out = "<g font-size=\"13\" fill=\"#333\">\n";
  for (double tick : lane.y.ticks()) {
    const double y = to_y(lane, tick);
    // Ticks come from repeated adding, so the one at zero may be slightly off it; half a step
    // tells it apart from its neighbours. It gets a darker line.
    const bool zero = std::abs(tick) < lane.y.step / 2;
    out += fmt::format(
        "<line x1=\"{1}\" y1=\"{0:.1f}\" x2=\"{2}\" y2=\"{0:.1f}\" stroke=\"{5}\"/>"
        "<line x1=\"{3}\" y1=\"{0:.1f}\" x2=\"{1}\" y2=\"{0:.1f}\" stroke=\"#333\"/>"
        "<text x=\"{4}\" y=\"{0:.1f}\" text-anchor=\"end\" dominant-baseline=\"middle\">{6}</text>\n",
        y, kLeft, kRight, kLeft - 6, kLeft - 10, zero ? "#b0b0b0" : "#e4e4e4", lane.y.label(tick));
  }
  out += "</g>\n";
  return out + fmt::format(
                   "<rect x=\"{0}\" y=\"{1:.1f}\" width=\"{2}\" height=\"{3:.1f}\" fill=\"none\" stroke=\"#333\"/>\n"
                   "<text class=\"y-label\" transform=\"translate(22 {4:.1f}) rotate(-90)\" font-size=\"14\" "
                   "text-anchor=\"middle\" fill=\"#222\">{5}</text>\n",
                   kLeft, lane.top, kRight - kLeft, lane.bottom - lane.top, (lane.top + lane.bottom) / 2,
                   escaped(type_label(chart, lane)));
}

std::string legend(const Chart& chart) {
  constexpr double kSwatch = 24;
  constexpr double kCharWidth = 7.5;  // about, at font-size 13
  double width = 0;
  // The text width is an estimate by character count: a name of 5 letters takes 24 + 6 + 37.5 + 18
  // = 85.5. The sum sets where the legend starts so that it ends at the right margin.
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
    // Must advance by the same amount as the sum above counts, or the legend no longer ends at the
    // margin.
    x += kSwatch + 6 + kCharWidth * static_cast<double>(s.name.size()) + 18;
  }
  return out + "</g>\n";
}

}  // namespace

std::string svg_chart(const Chart& chart) {
  double x_min = std::numeric_limits<double>::infinity(), x_max = -x_min;
  for (const ChartSeries& s : chart.series) {
    const auto [low, high] = value_range(s.x);
    // The 0 to 0 that stands for an empty series must not stretch the axis.
    if (s.x.empty()) continue;
    x_min = std::min(x_min, low);
    x_max = std::max(x_max, high);
  }
  // Equal ends make spanning() fall back to an axis around 0, so an empty chart is still drawn
  // with its frame and ticks.
  if (x_min > x_max) x_min = x_max = 0;  // no points at all
  const Axis x_axis = Axis::spanning(x_min, x_max, kTargetTicks);
  const std::vector<Lane> lanes = lanes_for(chart);

  std::string out = fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
      "font-family=\"DejaVu Sans, Arial, sans-serif\">\n"
      "<title>{2}</title>\n"
      "<rect width=\"{0}\" height=\"{1}\" fill=\"white\"/>\n"
      "<text x=\"{3}\" y=\"32\" font-size=\"18\" font-weight=\"bold\" fill=\"#222\">{2}</text>\n",
      kWidth, kHeight, escaped(chart.title), kLeft);
  out += x_grid_and_ticks(x_axis, lanes);
  for (const Lane& lane : lanes) out += lane_axis(chart, lane);
  out += fmt::format("<text x=\"{0}\" y=\"{1}\" font-size=\"14\" text-anchor=\"middle\" fill=\"#222\">{2}</text>\n",
                     (kLeft + kRight) / 2, kHeight - 18, escaped(chart.x_label));
  // Goes through the lanes rather than the series, because each curve needs the y axis of the lane
  // it lies in.
  for (const Lane& lane : lanes)
    for (std::size_t i : lane.series)
      out += fmt::format(
          "<polyline class=\"series\" data-name=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"2\" "
          "stroke-linejoin=\"round\" points=\"{}\"/>\n",
          escaped(chart.series[i].name), kColours[i % kColours.size()],
          polyline_points(chart.series[i], x_axis, lane));
  out += legend(chart);
  return out + "</svg>\n";
}

}  // namespace simboard
