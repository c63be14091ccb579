// Signals sampled once a pass, written as a Value Change Dump (IEEE 1364, section
// 18) as they come, readable by waveform viewers such as GTKWave. One time unit is
// one loop pass; only what changed is written, so nothing of the run is kept here.
// gtkw_document is a GTKWave saved view of such a dump: every signal as an analog
// trace in signed decimal, the whole trace in view.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "signal_trace.hpp"

namespace simboard {

class VcdWriter {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Writes the declarations at once.
  VcdWriter(std::span<const Signal> signals, std::string_view scope, Sink sink);

  // The values of every signal after `pass` passes; passes come in increasing order.
  void sample(std::uint64_t pass, std::span<const std::int64_t> values);
  // Stamps the last pass sampled when nothing changed there, so the dump shows the
  // whole run. Call once, after the last sample.
  void finish();

 private:
  std::vector<Signal> signals_;
  std::vector<std::string> codes_;  // each signal's identifier code
  Sink sink_;
  std::vector<std::int64_t> last_values_;
  std::optional<std::uint64_t> stamped_;  // the last time written
  std::optional<std::uint64_t> last_pass_;
  std::string text_;                       // reused for each sample's lines
};

// vcd_file: the dump's path, as the view names it; last_pass: where the trace ends.
std::string gtkw_document(std::span<const Signal> signals, std::uint64_t last_pass, std::string_view scope,
                          std::string_view vcd_file);

}  // namespace simboard
