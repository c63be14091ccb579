#include "replay.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

namespace simboard {

namespace {
constexpr auto kForever = std::chrono::hours(24 * 365);
// Going back to the last hit, the history is replayed in spans of at least this
// many instructions of board time, one restore each.
constexpr std::uint64_t kReverseSpan = 2'000'000;
// Going to an instant farther than this from the checkpoint it starts from (in
// board time), a checkpoint is kept this many instructions of each core before it.
constexpr std::uint64_t kNearCheckpoint = 4'000;
// Non-stop, an instant of one core with the other where it stands is out of reach
// when the checkpoint it starts from is more than this many instructions of the
// staying core before it: the reverse command, which cannot be interrupted there,
// would replay all of them (a second or more).
constexpr std::uint64_t kStayingReplay = 50'000'000;

bool is_hit(const StopEvent& e) { return e.kind == StopKind::Breakpoint || e.kind == StopKind::Watchpoint; }

}  // namespace

Replay::Replay(Replayable& machine, std::size_t limit) : machine_(machine), limit_(limit) { start(); }

Replay::~Replay() { machine_.cores().turns().set_handoff({}); }

void Replay::start() {
  std::lock_guard lock(history_mutex_);
  const KeptMemory kept = machine_.kept_memory();
  history_.emplace(kept.base, kept.bytes.size(), limit_);
  history_->record(machine_.snapshot(), kept.bytes);
  corners_ = false;
  machine_.cores().turns().set_handoff([this] {
    if (replaying_) return;
    std::lock_guard history_lock(history_mutex_);
    record_locked();
  });
}

void Replay::record_locked() { history_->record(machine_.snapshot(), machine_.kept_memory().bytes); }

Instant Replay::now() const {
  const Cores& cores = machine_.cores();
  return {{cores.core(0).instruction_time(), cores.core(1).instruction_time()}};
}

// A write of the debugger's at the present instant begins an epoch. Running cores
// stop for it at the end of their turns (an instant of their own times), so that
// the write has one.
void Replay::debugger_write(const std::function<void()>& write) {
  if (replaying_) return write();
  const auto record = [&] {
    const BoardSnapshot before = machine_.snapshot();
    write();
    std::lock_guard lock(history_mutex_);
    history_->write(before, machine_.snapshot(), machine_.kept_memory().bytes);
    corners_ = false;
  };
  Cores& cores = machine_.cores();
  if (cores.idle())
    record();
  else
    cores.with_cores_paused(record);
}

// Arriving at the instant of a recorded write, the board is as just after it, as
// it is there going back. (A stop needs no checkpoint of its own: the ends of the
// turns before it are near enough to recreate it.)
void Replay::after_stop() {
  if (replaying_ || !machine_.cores().idle()) return;
  const History::EpochId epoch = history_->present();
  if (!history_->is_last(epoch) && history_->start_of(history_->next(epoch)) == now())
    if (const auto first = history_->first_of(history_->next(epoch))) restore_checkpoint(*first);
}

// The board stands still, so nothing records meanwhile: the history's lock is not
// needed, and not taken before the turns' and the board's.
void Replay::restore_checkpoint(std::size_t index) {
  const BoardSnapshot s = history_->snapshot(index);
  history_->restore(index, machine_.kept_memory().bytes);
  history_->set_present(history_->epoch_of(index));
  machine_.restore(s);
}

// Runs every core that is not held on to its time in `instant`, all at once and
// each on its own: they share nothing, so neither's run depends on when the other
// runs, and they run unbound by turns, a stop of one leaving the other running.
// A core held at the start runs once the primary has released it. Hits on the way
// are noted; a stop of another kind (a fault, the halt loop, the debugger's
// interrupt) ends it where the cores are.
std::optional<StopEvent> Replay::run_to(const Instant& instant, std::vector<Hit>* hits) {
  Cores& cores = machine_.cores();
  const auto behind = [&](int i) {
    return !cores.held(i) && cores.core(i).instruction_time() < instant.time[static_cast<std::size_t>(i)];
  };
  for (int i = 0; i < 2; ++i) cores.core(i).set_time_limit(instant.time[static_cast<std::size_t>(i)]);
  cores.turns().set_unbound(true);
  std::array<bool, 2> running{};
  const auto released = cores.released_at(1);
  const auto start_behind = [&] {
    // The primary releases the secondary on the instruction at its release instant,
    // which a run that stops there has not begun: at an instant with the primary
    // there and the secondary on, the release is made here.
    if (!running[0] && cores.held(1) && instant.time[1] > 0 && released &&
        cores.core(0).instruction_time() == *released)
      machine_.release_secondary();
    std::vector<ResumeMode> modes(static_cast<std::size_t>(cores.count()), ResumeMode::Stay);
    bool any = false;
    for (int i = 0; i < 2; ++i)
      if (!running[static_cast<std::size_t>(i)] && behind(i))
        modes[static_cast<std::size_t>(i)] = ResumeMode::Continue, running[static_cast<std::size_t>(i)] = any = true;
    if (any) cores.resume(modes);
  };
  start_behind();
  std::optional<StopEvent> ended;
  while (running[0] || running[1]) {
    StopEvent stop = *cores.wait_for_core_stop(kForever);
    running[static_cast<std::size_t>(stop.core)] = false;
    if (ended) continue;  // the others stopping after it
    if (is_hit(stop)) {
      if (hits) hits->push_back({stop, stop.core, cores.core(stop.core).instruction_time()});
    } else if (stop.kind != StopKind::Limit) {
      ended = std::move(stop);
      cores.stop_all();
      continue;
    }
    start_behind();  // on from a hit, or the secondary released meanwhile
  }
  cores.turns().set_unbound(false);
  for (int i = 0; i < 2; ++i) cores.core(i).set_time_limit(std::nullopt);
  return ended;
}

// Recreates `instant` of `epoch`; nullopt when no checkpoint reaches it, else the
// stop that ended the run early or none. Far from the checkpoint it starts from,
// it keeps one a little before the instant on the way: the steps back that follow
// start from there.
std::optional<std::optional<StopEvent>> Replay::go_to(History::EpochId epoch, const Instant& instant,
                                                       std::optional<std::size_t> staying) {
  const auto from = history_->nearest(epoch, instant);
  if (!from) return std::nullopt;
  const Instant start = history_->snapshot(*from).instant();
  if (staying && instant.time[*staying] - start.time[*staying] > kStayingReplay) return std::nullopt;
  Instant near = instant;
  for (std::size_t i = 0; i < 2; ++i)
    near.time[i] = std::max(start.time[i], instant.time[i] - std::min(instant.time[i], kNearCheckpoint));
  if (near.board_time() - start.board_time() < kNearCheckpoint) return replay(*from, instant, nullptr);
  if (auto ended = replay(*from, near, nullptr)) return ended;
  {
    std::lock_guard lock(history_mutex_);
    record_locked();
  }
  replaying_ = true;
  auto ended = run_to(instant, nullptr);
  replaying_ = false;
  return ended;
}

std::optional<StopEvent> Replay::replay(std::size_t from, const Instant& instant, std::vector<Hit>* hits) {
  restore_checkpoint(from);
  replaying_ = true;
  auto ended = run_to(instant, hits);
  replaying_ = false;
  return ended;
}

StopEvent Replay::history_begin(int core_index, std::string why) {
  return {.core = core_index,
          .kind = StopKind::HistoryBegin,
          .pc = machine_.cores().core(core_index).reg(kPcIndex),
          .detail = std::move(why)};
}

// A reverse command that cannot recreate its instant ends where it began, told as
// the end of the history, with why.
StopEvent Replay::back_to(History::EpochId epoch, const Instant& present, int core_index, std::string why) {
  if (const auto reached = go_to(epoch, present); reached && *reached) return **reached;
  return history_begin(core_index, now() == present ? std::move(why) : why + ", nor the instant it began at");
}

std::optional<StopEvent> Replay::reverse(int core_index, ResumeMode mode, bool others_stay) {
  if (!machine_.cores().idle()) return std::nullopt;
  if (machine_.cores().held(core_index)) return history_begin(core_index);
  const auto go_back = [&] {
    return mode == ResumeMode::Step ? reverse_step(core_index, others_stay) : reverse_continue(core_index, others_stay);
  };
  if (!others_stay || machine_.cores().count() < 2) return go_back();
  // Whatever the history holds, the core that stays comes out as it went in; a
  // reverse command that would change it ends where it began.
  const int other = 1 - core_index;
  const auto standing = [&] {
    const CoreSnapshot core = machine_.snapshot().cores[static_cast<std::size_t>(other)];
    return std::tuple(core.registers, core.time, machine_.cores().held(other));
  };
  const History::EpochId epoch = history_->present();
  const Instant present = now();
  const auto before = standing();
  StopEvent event = go_back();
  if (standing() == before) return event;
  return back_to(epoch, present, core_index,
                 fmt::format("core {}: going back would change core {}, which stays where it stands", core_index, other));
}

// Where the other core must be when `core_index` is at `target`: before the
// secondary's release it waits at time 0, and across a write at the write. Where
// the other must stay (non-stop), that is the end of this core's history.
StopEvent Replay::reverse_step(int core_index, bool others_stay) {
  const Instant present = now();
  const auto c = static_cast<std::size_t>(core_index);
  const std::size_t other = 1 - c;
  if (present.time[c] == 0) return history_begin(core_index);
  Instant target = present;
  --target.time[c];
  const auto released = machine_.cores().released_at(1);
  History::EpochId epoch = history_->present();
  for (;;) {
    if (released && target.time[0] < *released && target.time[1] > 0) {
      if (others_stay) return history_begin(core_index);
      target.time[1] = 0;
    }
    const Instant start = history_->start_of(epoch);
    if (start.precedes(target)) break;
    if (history_->is_oldest(epoch)) return history_begin(core_index);
    if (others_stay && start.time[other] != target.time[other]) return history_begin(core_index);
    // Before a write of the other core's registers, that core was other than it
    // stands: the write must stay, so this core goes no further back.
    if (others_stay && history_->registers_written(epoch, other))
      return history_begin(core_index, fmt::format("core {}: the instruction before comes before a write of core "
                                                   "{}'s registers, which stays where it stands", core_index, other));
    target.time[other] = std::min(target.time[other], start.time[other]);
    epoch = history_->previous(epoch);
  }
  const auto reached = go_to(epoch, target, others_stay ? std::optional(other) : std::nullopt);
  if (!reached)
    return history_begin(core_index, others_stay ? fmt::format("core {}: the instruction before could not be "
                                                               "recreated with the other core where it stands",
                                                               core_index)
                                                 : std::string());
  if (*reached) return **reached;
  return StopEvent{.core = core_index, .kind = StopKind::Stepped, .pc = machine_.cores().core(core_index).reg(kPcIndex)};
}

// Epoch by epoch backwards from now, span by span: replay each span from its
// checkpoint and go to the last hit in it. Of hits of both cores (all-stop), the
// one fewest instructions back wins, and the other core goes back as many
// instructions, within the epoch: the board's time runs backwards for both.
StopEvent Replay::reverse_continue(int core_index, bool others_stay) {
  const auto c = static_cast<std::size_t>(core_index);
  const Instant present = now();
  const History::EpochId present_epoch = history_->present();
  const auto released = machine_.cores().released_at(1);
  // Non-stop: the primary goes back no further than the release of a secondary
  // that has run since, which stays where it is.
  const std::uint64_t floor =
      others_stay && core_index == 0 && released && present.time[1] > 0 ? *released : 0;
  const auto staying = others_stay ? std::optional<std::size_t>(1 - c) : std::nullopt;
  Instant top = present;
  History::EpochId epoch = present_epoch;
  for (;;) {
    Instant start = history_->start_of(epoch);
    if (others_stay) start.time[c] = std::max(start.time[c], floor);
    std::optional<Hit> best;
    std::uint64_t best_back = 0;
    Instant low = top;
    for (;;) {
      const auto from = history_->reaching_back(epoch, low, kReverseSpan);
      if (!from) break;
      std::vector<Hit> hits;
      if (auto ended = replay(*from, low, &hits)) return *ended;
      low = history_->snapshot(*from).instant();
      for (const Hit& h : hits) {
        if (others_stay && (h.core != core_index || h.time < start.time[c])) continue;
        const std::uint64_t back = top.time[static_cast<std::size_t>(h.core)] - h.time;
        if (!best || back < best_back || (back == best_back && h.core < best->core)) best = h, best_back = back;
      }
      // A hit fewer instructions back can only lie in what is not replayed yet.
      bool settled = best.has_value();
      for (std::size_t k = 0; k < 2 && settled; ++k)
        if ((!others_stay || k == c) && low.time[k] > start.time[k] && top.time[k] - low.time[k] < best_back)
          settled = false;
      if (settled) break;
    }
    if (best) {
      const auto h = static_cast<std::size_t>(best->core);
      Instant target = others_stay ? present : top;
      target.time[h] = best->time;
      // GDB steps over an ARM watchpoint's access itself, in the direction it runs:
      // going back, the hit is told with the access just done (at most the present),
      // and GDB's step back lands at the accessing instruction, the access undone.
      if (best->event.kind == StopKind::Watchpoint) ++target.time[h];
      if (!others_stay) {
        const std::size_t o = 1 - h;
        target.time[o] = std::max(start.time[o], top.time[o] >= best_back ? top.time[o] - best_back : 0);
        // Before its release the secondary waits at time 0: so it is there at a hit
        // of the primary before the release, and at a hit of its own the primary
        // is at the release or past it.
        if (released && target.time[0] < *released) {
          if (h == 0)
            target.time[1] = 0;
          else
            target.time[0] = *released;
        }
      }
      const auto reached = go_to(epoch, target, staying);
      if (reached && *reached) return **reached;
      StopEvent event = best->event;
      event.pc = machine_.cores().core(best->core).reg(kPcIndex);
      if (reached && now() == target && (event.kind != StopKind::Breakpoint || event.pc == best->event.pc))
        return event;
      // The hit's instant could not be recreated: the thread stays where it stood.
      return back_to(present_epoch, present, core_index,
                     fmt::format("core {}: its last hit at instruction {} could not be recreated with the other core "
                                 "where it stands", core_index, best->time));
    }
    if (others_stay || history_->is_oldest(epoch)) break;
    top = start;  // the instant of the write, before it was made
    epoch = history_->previous(epoch);
  }
  // No hit: the earliest instant kept (non-stop: of this core, in its epoch).
  if (others_stay) {
    Instant target = present;
    target.time[c] = std::max(history_->start_of(epoch).time[c], floor);
    const auto reached = go_to(epoch, target, staying);
    if (reached && *reached) return **reached;
    if (!reached || now() != target)
      return back_to(present_epoch, present, core_index,
                     fmt::format("core {}: the start of its history could not be recreated with the other core where it "
                                 "stands", core_index));
  } else {
    restore_checkpoint(0);
  }
  return history_begin(core_index);
}

// Before cores start forward, in an epoch before the last: a core at the instant
// of the next write waits there while another core moves towards it, and
// otherwise takes the board into the next epoch (the others brought to that
// instant too, the write made again). The continuing cores then stop at the
// instant of the next write still ahead. Returns how the cores start.
std::vector<ResumeMode> Replay::before_resume(std::span<const ResumeMode> asked, bool others_stay) {
  std::vector<ResumeMode> modes(asked.begin(), asked.end());
  if (replaying_) return modes;
  Cores& cores = machine_.cores();
  if (!cores.idle()) {
    // Non-stop, a core resumed while the other runs: the instant of the next write
    // cannot be kept for both, so the recorded future after now goes.
    if (!history_->is_last(history_->present()))
      cores.with_cores_paused([&] {
        history_->forget_after(now());
        corners_ = false;
        apply_limits({});
      });
    return modes;
  }
  corners_ = false;
  modes.resize(2, ResumeMode::Stay);
  History::EpochId epoch = history_->present();
  std::vector<ResumeMode> started = modes;
  while (!history_->is_last(epoch)) {
    const History::EpochId next = history_->next(epoch);
    const Instant corner = history_->start_of(next);
    const Instant present = now();
    std::array<bool, 2> there{}, towards{};
    for (std::size_t i = 0; i < 2; ++i) {
      there[i] = present.time[i] == corner.time[i];
      towards[i] = modes[i] != ResumeMode::Stay && !there[i];
    }
    started = modes;
    bool cross = false;
    for (std::size_t i = 0; i < 2; ++i) {
      if (modes[i] == ResumeMode::Stay || !there[i]) continue;
      if (towards[1 - i])
        started[i] = ResumeMode::Stay;  // waits for the other core to come there
      else
        cross = true;
    }
    if (!cross) break;
    if (others_stay && !(there[0] && there[1])) {
      // Non-stop: into the next epoch only with every core at the write's instant,
      // for a core that stays must not move. Elsewhere that write cannot come again:
      // the recorded future after now goes.
      history_->forget_after(present);
      break;
    }
    const auto first = history_->first_of(next);
    if (!first) break;
    restore_checkpoint(*first);
    epoch = next;
    started = modes;
  }
  Limits corner{};
  if (!history_->is_last(epoch)) {
    const Instant at = history_->start_of(history_->next(epoch));
    for (std::size_t i = 0; i < 2; ++i)
      if (started[i] == ResumeMode::Continue) corner[i] = at.time[i], corners_ = true;
  }
  apply_limits(corner);
  forward_modes_ = modes;
  started.resize(asked.size(), ResumeMode::Stay);
  return started;
}

// Each core's time limit: the instant of the next recorded write, or an interrupt
// asked for at an instant, whichever comes first.
void Replay::apply_limits(const Limits& corner) {
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& interrupt = interrupt_at_[i];
    Core& c = machine_.cores().core(static_cast<int>(i));
    if (interrupt && (!corner[i] || *interrupt <= *corner[i]))
      c.set_time_limit(interrupt, StopKind::Interrupted);
    else
      c.set_time_limit(corner[i]);
  }
}

// A core stopped at the instant of the next recorded write (all-stop): the others
// that continue go on to theirs; once all are there, the board goes into the next
// epoch and they all go on as resumed. Returns whether the stop was such a one.
bool Replay::follow(const StopEvent& stop) {
  if (!corners_ || stop.kind != StopKind::Limit) return false;
  Cores& cores = machine_.cores();
  const Instant corner = history_->start_of(history_->next(history_->present()));
  const Instant present = now();
  if (present.time[static_cast<std::size_t>(stop.core)] != corner.time[static_cast<std::size_t>(stop.core)])
    return false;
  std::vector<ResumeMode> rest(static_cast<std::size_t>(cores.count()), ResumeMode::Stay);
  bool all_there = true;
  for (std::size_t i = 0; i < 2 && i < forward_modes_.size(); ++i) {
    if (forward_modes_[i] != ResumeMode::Continue || present.time[i] == corner.time[i]) continue;
    rest[i] = ResumeMode::Continue;
    all_there = false;
  }
  if (!all_there) {
    cores.resume(rest);
    return true;
  }
  // Into the next epoch: the board as just after the write (a core that stayed
  // goes to the write's instant too), and on.
  const std::vector<ResumeMode> modes = forward_modes_;
  cores.resume(before_resume(modes));
  return true;
}

// Non-stop: a core that reaches the instant of the next recorded write while the
// other may be anywhere makes that instant the end of the history, and runs on.
bool Replay::follow_alone(const StopEvent& stop) {
  if (!corners_ || stop.kind != StopKind::Limit) return false;
  Cores& cores = machine_.cores();
  cores.with_cores_paused([&] {
    corners_ = false;
    apply_limits({});
    history_->forget_after(now());
  });
  std::vector<ResumeMode> modes(static_cast<std::size_t>(cores.count()), ResumeMode::Stay);
  modes[static_cast<std::size_t>(stop.core)] = ResumeMode::Continue;
  cores.resume(modes);
  return true;
}

void Replay::interrupt_at(int core, std::optional<std::uint64_t> time) {
  interrupt_at_.at(static_cast<std::size_t>(core)) = time;
  machine_.cores().core(core).set_time_limit(time, StopKind::Interrupted);
}

std::string Replay::report() {
  std::lock_guard lock(history_mutex_);
  const auto [oldest, newest] = history_->span();
  return fmt::format(
      "history: {} checkpoints from board instruction {} to {} ({} instructions), {:.1f} KiB of {} MiB;"
      " {} KiB of RAM kept at 0x{:08x}\n",
      history_->size(), oldest, newest, newest - oldest, static_cast<double>(history_->bytes()) / 1024.0,
      history_->limit() >> 20, history_->region_size() / 1024, history_->base());
}

}  // namespace simboard
