#include "replay.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace simboard {

namespace {
constexpr auto kForever = std::chrono::hours(24 * 365);

bool is_hit(const StopEvent& e) { return e.kind == StopKind::Breakpoint || e.kind == StopKind::Watchpoint; }
}  // namespace

Replay::Replay(Replayable& machine, std::size_t limit, std::function<bool(std::uint32_t)> breakpoint_at)
    : machine_(machine), limit_(limit), breakpoint_at_(std::move(breakpoint_at)) {
  start();
}

Replay::~Replay() { machine_.cores().turns().set_handoff({}); }

void Replay::start() {
  std::lock_guard lock(history_mutex_);
  const KeptMemory kept = machine_.kept_memory();
  history_.emplace(kept.base, kept.bytes.size(), limit_);
  history_->record(machine_.snapshot(), kept.bytes);
  machine_.cores().turns().set_handoff([this] {
    if (replaying_) return;
    std::lock_guard history_lock(history_mutex_);
    BoardSnapshot now = machine_.snapshot();
    // Going forward again after going back: that future is kept already.
    if (history_->empty() || now.board_time() > history_->snapshot(history_->size() - 1).board_time())
      history_->record(now, machine_.kept_memory().bytes);
  });
}

// The recorded future goes, and the present with the write becomes a checkpoint
// to come back to.
void Replay::after_debugger_write() {
  if (replaying_ || !machine_.cores().idle()) return;
  std::lock_guard lock(history_mutex_);
  const BoardSnapshot now = machine_.snapshot();
  history_->record(now, machine_.kept_memory().bytes);
}

// The history's lock is let go before the turns' and the board's are taken: a
// handoff takes it while holding the turns' lock, and a reload while holding the
// board's. The board stands still meanwhile, so nothing records in between.
void Replay::restore_checkpoint(std::size_t index) {
  BoardSnapshot s;
  {
    std::lock_guard lock(history_mutex_);
    s = history_->snapshot(index);
    history_->restore(index, machine_.kept_memory().bytes);
  }
  machine_.restore(s);
}

// Restores checkpoint `from` and runs until `core` has completed `time`
// instructions, noting the breakpoint and watchpoint hits on the way; a stop of
// another kind (a fault, the halt loop) ends the replay with that stop.
std::optional<StopEvent> Replay::replay_to(std::size_t from, int core_index, std::uint64_t time,
                                           std::vector<Hit>* hits) {
  restore_checkpoint(from);
  replaying_ = true;
  Cores& cores = machine_.cores();
  Core& target = cores.core(core_index);
  target.set_time_limit(time);
  const std::vector<ResumeMode> all(static_cast<std::size_t>(cores.count()), ResumeMode::Continue);
  std::optional<StopEvent> ended;
  while (!ended) {
    cores.resume(all);
    StopEvent stop = *cores.wait_for_stop(kForever);
    if (stop.kind == StopKind::Limit && stop.core == core_index) break;
    if (is_hit(stop)) {
      if (hits) hits->push_back({stop, stop.core, cores.core(stop.core).instruction_time()});
      continue;
    }
    ended = std::move(stop);
  }
  target.set_time_limit(std::nullopt);
  // The limit stopped the core at the start of the block in which `time` lies,
  // before that block's breakpoints: single steps to `time` see them.
  std::vector<ResumeMode> step(static_cast<std::size_t>(cores.count()), ResumeMode::Stay);
  step[static_cast<std::size_t>(core_index)] = ResumeMode::Step;
  while (!ended && target.instruction_time() < time) {
    const std::uint32_t pc = target.reg(kPcIndex);
    if (hits && breakpoint_at_(pc))
      hits->push_back({{.core = core_index, .kind = StopKind::Breakpoint, .pc = pc}, core_index,
                       target.instruction_time()});
    cores.resume(step);
    StopEvent stop = *cores.wait_for_stop(kForever);
    if (hits && stop.kind == StopKind::Watchpoint)
      hits->push_back({stop, core_index, target.instruction_time()});
    if (stop.kind == StopKind::Fault || stop.kind == StopKind::Halted) ended = std::move(stop);
  }
  replaying_ = false;
  return ended;
}

std::optional<StopEvent> Replay::reverse(int core_index, ResumeMode mode) {
  if (!machine_.cores().idle()) return std::nullopt;
  return mode == ResumeMode::Step ? reverse_step(core_index) : reverse_continue();
}

std::optional<StopEvent> Replay::reverse_step(int core_index) {
  Core& c = machine_.cores().core(core_index);
  const std::uint64_t now = machine_.snapshot().board_time();
  const std::uint64_t time = c.instruction_time();
  std::optional<std::size_t> from;
  if (time > 0) {
    std::lock_guard lock(history_mutex_);
    from = history_->before(now, core_index, time - 1);
  }
  if (!from) return StopEvent{.core = core_index, .kind = StopKind::HistoryBegin, .pc = c.reg(kPcIndex)};
  if (auto ended = replay_to(*from, core_index, time - 1, nullptr)) return ended;
  return StopEvent{.core = core_index, .kind = StopKind::Stepped, .pc = c.reg(kPcIndex)};
}

// Interval by interval backwards from now: replay each from its checkpoint to its
// end, and go to the last hit in it; with none, on to the interval before.
std::optional<StopEvent> Replay::reverse_continue() {
  const BoardSnapshot now = machine_.snapshot();
  int end_core = now.turns.holder < 0 ? 0 : now.turns.holder;
  std::uint64_t end_time = now.cores[static_cast<std::size_t>(end_core)].time;
  std::optional<std::size_t> from;
  {
    std::lock_guard lock(history_mutex_);
    from = history_->before(now.board_time());
  }
  while (from) {
    std::vector<Hit> hits;
    if (auto ended = replay_to(*from, end_core, end_time, &hits)) return ended;
    if (!hits.empty()) {
      const Hit last = hits.back();
      if (auto ended = replay_to(*from, last.core, last.time, nullptr)) return ended;
      return last.event;
    }
    BoardSnapshot start;
    {
      std::lock_guard lock(history_mutex_);
      start = history_->snapshot(*from);
    }
    if (*from == 0) break;
    end_core = start.turns.holder < 0 ? 0 : start.turns.holder;
    end_time = start.cores[static_cast<std::size_t>(end_core)].time;
    --*from;
  }
  if (from) restore_checkpoint(0);
  const int core_index = end_core;
  return StopEvent{.core = core_index, .kind = StopKind::HistoryBegin,
                   .pc = machine_.cores().core(core_index).reg(kPcIndex)};
}

std::string Replay::report() {
  std::lock_guard lock(history_mutex_);
  const std::uint64_t oldest = history_->snapshot(0).board_time();
  const std::uint64_t newest = history_->snapshot(history_->size() - 1).board_time();
  return fmt::format(
      "history: {} checkpoints from board instruction {} to {} ({} instructions), {:.1f} KiB of {} MiB;"
      " {} KiB of RAM kept at 0x{:08x}\n",
      history_->size(), oldest, newest, newest - oldest, static_cast<double>(history_->bytes()) / 1024.0,
      history_->limit() >> 20, history_->region_size() / 1024, history_->base());
}

}  // namespace simboard
