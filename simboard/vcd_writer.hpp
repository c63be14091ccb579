// A signal trace as a Value Change Dump (IEEE 1364, section 18), readable by
// waveform viewers such as GTKWave. One time unit is one loop pass.
#pragma once

#include <string>
#include <string_view>

#include "signal_trace.hpp"

namespace simboard {

std::string vcd_document(const SignalTrace& trace, std::string_view scope);

}  // namespace simboard
