// Executing backwards: the board's history of checkpoints (see History) and replay.
// The board runs deterministically, so an instant is recreated by restoring the
// checkpoint before it and running forward again to the instruction time of the
// core that was running then; what happened on the way (breakpoint and watchpoint
// hits) comes out the same as the first time.
#include <fmt/format.h>

#include <algorithm>

#include "board.hpp"

namespace simboard {

namespace {
constexpr auto kForever = std::chrono::hours(24 * 365);

bool is_hit(const StopEvent& e) { return e.kind == StopKind::Breakpoint || e.kind == StopKind::Watchpoint; }
}  // namespace

bool Board::idle() const {
  std::lock_guard lock(mutex_);
  return std::none_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->busy; });
}

std::span<std::uint8_t> Board::history_region() {
  const std::size_t size = image_.end() + kSecondaryStackSize;
  return ram_.bytes(options_.load_address, size);
}

void Board::start_history() {
  if (!options_.deterministic || options_.history_limit == 0) return;
  std::lock_guard lock(history_mutex_);
  const auto region = history_region();
  history_.emplace(options_.load_address, region.size(), options_.history_limit);
  history_->record(snapshot(), region);
  turns_.set_handoff([this] {
    if (replaying_) return;
    std::lock_guard history_lock(history_mutex_);
    BoardSnapshot now = snapshot();
    // Going forward again after going back: that future is kept already.
    if (history_->empty() || now.board_time() > history_->snapshot(history_->size() - 1).board_time())
      history_->record(now, history_region());
  });
}

BoardSnapshot Board::snapshot() const {
  BoardSnapshot s;
  for (std::size_t i = 0; i < s.cores.size(); ++i) {
    const Core& c = workers_[i]->core;
    for (int r = 0; r < kRegisterCount; ++r) s.cores[i].registers[static_cast<std::size_t>(r)] = c.reg(r);
    s.cores[i].registers[kPcIndex] = c.standing_pc();
    s.cores[i].time = c.instruction_time();
  }
  s.turns = turns_.state_locked();
  s.secondary_active = secondary_active_;
  s.head_hits = head_hits_;
  s.main_returned = main_returned_;
  return s;
}

// A write of the debugger's makes the recorded future another one: it goes, and
// the present with the write becomes a checkpoint to come back to.
void Board::after_debugger_write() {
  if (!history_ || replaying_ || !idle()) return;
  std::lock_guard lock(history_mutex_);
  const BoardSnapshot now = snapshot();
  history_->record(now, history_region());
}

// The history's lock is let go before the turns' and the board's are taken: a
// handoff takes it while holding the turns' lock, and a reload while holding the
// board's. The board stands still meanwhile, so nothing records in between.
void Board::restore_checkpoint(std::size_t index) {
  BoardSnapshot s;
  {
    std::lock_guard lock(history_mutex_);
    s = history_->snapshot(index);
    history_->restore(index, history_region());
  }
  for (std::size_t i = 0; i < s.cores.size(); ++i) workers_[i]->core.restore(s.cores[i].registers, s.cores[i].time);
  turns_.restore(s.turns);
  std::lock_guard board_lock(mutex_);
  secondary_active_ = s.secondary_active;
  head_hits_ = s.head_hits;
  main_returned_ = s.main_returned;
  queued_.clear();
}

// Restores checkpoint `from` and runs until `core` has completed `time`
// instructions, noting the breakpoint and watchpoint hits on the way; a stop of
// another kind (a fault, the halt loop) ends the replay with that stop.
std::optional<StopEvent> Board::replay_to(std::size_t from, int core_index, std::uint64_t time,
                                          std::vector<Hit>* hits) {
  restore_checkpoint(from);
  replaying_ = true;
  Core& target = core(core_index);
  target.set_time_limit(time);
  const std::vector<ResumeMode> all(workers_.size(), ResumeMode::Continue);
  std::optional<StopEvent> ended;
  while (!ended) {
    resume(all);
    StopEvent stop = *wait_for_stop(kForever);
    if (stop.kind == StopKind::Limit && stop.core == core_index) break;
    if (is_hit(stop)) {
      if (hits) hits->push_back({stop, stop.core, core(stop.core).instruction_time()});
      continue;
    }
    ended = std::move(stop);
  }
  target.set_time_limit(std::nullopt);
  // The limit stopped the core at the start of the block in which `time` lies,
  // before that block's breakpoints: single steps to `time` see them.
  std::vector<ResumeMode> step(workers_.size(), ResumeMode::Stay);
  step[static_cast<std::size_t>(core_index)] = ResumeMode::Step;
  while (!ended && target.instruction_time() < time) {
    const std::uint32_t pc = target.reg(kPcIndex);
    if (hits && breakpoints_.contains(pc))
      hits->push_back({{.core = core_index, .kind = StopKind::Breakpoint, .pc = pc}, core_index,
                       target.instruction_time()});
    resume(step);
    StopEvent stop = *wait_for_stop(kForever);
    if (hits && stop.kind == StopKind::Watchpoint)
      hits->push_back({stop, core_index, target.instruction_time()});
    if (stop.kind == StopKind::Fault || stop.kind == StopKind::Halted) ended = std::move(stop);
  }
  replaying_ = false;
  return ended;
}

std::optional<StopEvent> Board::reverse(int core_index, ResumeMode mode) {
  if (!history_ || !idle()) return std::nullopt;
  return mode == ResumeMode::Step ? reverse_step(core_index) : reverse_continue();
}

std::optional<StopEvent> Board::reverse_step(int core_index) {
  Core& c = core(core_index);
  const std::uint64_t now = snapshot().board_time();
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
std::optional<StopEvent> Board::reverse_continue() {
  const BoardSnapshot now = snapshot();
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
  return StopEvent{.core = core_index, .kind = StopKind::HistoryBegin, .pc = core(core_index).reg(kPcIndex)};
}

std::string Board::history_report() {
  if (!history_) return "no history: the board keeps one when served --deterministic\n";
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
