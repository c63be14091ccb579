// A signal trace as a Value Change Dump (IEEE 1364, section 18), readable by
// waveform viewers such as GTKWave. One time unit is one loop pass.
// gtkw_document is a GTKWave saved view of it: every signal as an analog trace
// in signed decimal, the whole trace in view.
#pragma once

#include <string>
#include <string_view>

#include "signal_trace.hpp"

namespace simboard {

std::string vcd_document(const SignalTrace& trace, std::string_view scope);
// vcd_file: the dump's path, as the view names it.
std::string gtkw_document(const SignalTrace& trace, std::string_view scope, std::string_view vcd_file);

}  // namespace simboard
