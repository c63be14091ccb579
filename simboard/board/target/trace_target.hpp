// What tracing asks of a board: probes at code addresses that run on the core's
// own thread and never stop it (tracepoints, dynamic printf), and a view of that
// core which may follow its next instructions one by one (while-stepping). A
// target without this role offers no tracepoints; the GDB server asks for it.
#pragma once

#include <cstdint>
#include <functional>

#include "run_control.hpp"

namespace simboard {

// The core that reached a probe, for the probe's own use on that core's thread.
class ProbedCore : public CoreView {
 public:
  virtual int core() const = 0;
  // From inside a probe or a step of it: calls `step` before each of the next
  // `count` instructions this core runs, that is after each instruction it
  // completes from now on. A later call replaces the steps still to come.
  virtual void follow_steps(std::uint32_t count, std::function<void(ProbedCore&)> step) = 0;
};

// Runs before the instruction at its address, on any core that reaches it; the core
// goes on after it.
using Probe = std::function<void(ProbedCore&)>;

using ProbeId = std::uint64_t;

class TraceTarget {
 public:
  virtual ~TraceTarget() = default;
  // Also while cores run (they pause for the change); never from inside a probe.
  // Several probes at one address run in the order they were added.
  virtual ProbeId add_probe(std::uint32_t address, Probe probe) = 0;
  virtual void remove_probe(ProbeId id) = 0;
};

}  // namespace simboard
