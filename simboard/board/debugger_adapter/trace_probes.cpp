// The board as a TraceTarget: a debugger's probes are traps that never stop the
// core, on every core, run on the core's own thread; while-stepping follows the
// core's next instructions from there.
#include <memory>

#include "board_debugger.hpp"

namespace simboard {

namespace {

// A probe's view of the core that reached it.
class ProbingCore final : public ProbedCore {
 public:
  ProbingCore(BoardDebugger& board, Core& core) : board_(board), core_(core) {}
  std::uint32_t reg(int index) override { return index == kPcIndex ? core_.instruction_pc() : core_.reg(index); }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    return board_.read_memory(address, out);
  }
  int core() const override { return core_.index(); }
  void follow_steps(std::uint32_t count, std::function<void(ProbedCore&)> step) override {
    core_.follow_instructions(count, [&board = board_, step = std::move(step)](Core& core) {
      ProbingCore view(board, core);
      step(view);
    });
  }

 private:
  BoardDebugger& board_;
  Core& core_;
};

}  // namespace

// A replay of the history runs past probes again: they act only the first time.
ProbeId BoardDebugger::add_probe(std::uint32_t address, Probe probe) {
  const ProbeId id = next_probe_++;
  Cores& cores = board_.cores();
  cores.with_cores_paused([&] {
    auto shared = std::make_shared<const Probe>(std::move(probe));
    std::array<Core::TrapId, Cores::kCount> ids{};
    for (int i = 0; i < cores.count(); ++i) {
      ids[static_cast<std::size_t>(i)] =
          cores.core(i).add_trap(address, [this, shared](Core& core, std::uint32_t) -> std::optional<StopEvent> {
            if (!replay_ || !replay_->replaying()) {
              ProbingCore view(*this, core);
              (*shared)(view);
            }
            return std::nullopt;
          });
    }
    probes_.emplace(id, ids);
  });
  return id;
}

void BoardDebugger::remove_probe(ProbeId id) {
  Cores& cores = board_.cores();
  cores.with_cores_paused([&] {
    const auto it = probes_.find(id);
    if (it == probes_.end()) return;
    for (int i = 0; i < cores.count(); ++i) cores.core(i).remove_trap(it->second[static_cast<std::size_t>(i)]);
    probes_.erase(it);
  });
}

}  // namespace simboard
