/*
 * Runs an ELF image on two emulated cores that share one RAM and ROM, and serves them to a
 * debugger. Each core has a worker thread: resume posts a mode under mutex_, work runs the core
 * with the lock released and stores its StopEvent, and wait_for_stop brings the other core to rest
 * before it reports. The run and call methods are built on that pair. Trap callbacks count loop
 * passes and ROM calls, release the second core when the primary reaches main, and end runs.
 * Registers, traps and code are meant to be changed while the cores concerned are idle.
 */
#include "board.hpp"

#include <algorithm>
#include <utility>
#include <fmt/format.h>
#include <stdexcept>

namespace simboard {

namespace {

using Error = std::unexpected<std::string>;
constexpr int kSp = 13;
constexpr int kLr = 14;
constexpr int kPc = 15;
// Finite, because wait_for adds it to the current clock reading, where a maximal duration could
// overflow.
constexpr auto kForever = std::chrono::hours(24 * 365);
constexpr auto kStopRetry = std::chrono::milliseconds(2);

// ARM `bl` (always): condition 1110, 1011, signed word offset from pc + 8.
std::optional<std::uint32_t> bl_target(std::uint32_t insn, std::uint32_t at) {
  if ((insn & 0xff000000u) != 0xeb000000u) return std::nullopt;
  // The left shift drops the condition and opcode and brings the offset's sign to bit 31; shifting
  // back by 6 instead of 8 leaves the word offset times 4. For 0xebfffffe at 0x100 the offset is
  // -8, so the target is 0x100 itself.
  const auto offset = static_cast<std::int32_t>(insn << 8) >> 6;
  return at + 8 + static_cast<std::uint32_t>(offset);
}

// The comparison comes before the subtraction, and the length is added in 64 bits, so a range near
// the top of the address space cannot wrap into a match.
const Segment* segment_holding(const ElfImage& image, std::uint32_t vaddr, std::uint32_t length) {
  for (const Segment& s : image.segments())
    if (vaddr >= s.vaddr && vaddr - s.vaddr + std::uint64_t{length} <= s.bytes.size()) return &s;
  return nullptr;
}

// The head of every loop pass: the instruction after main's call of func_sin.
std::uint32_t find_loop_head(const ElfImage& image) {
  const auto main = image.symbol("main");
  const auto sine = image.symbol("func_sin");
  // 0 means that no loop head was found; install_traps then sets no pass trap and run_passes
  // throws.
  if (!main || !sine) return 0;
  // The scan uses image addresses without the load offset. That is enough because the branch is
  // relative to its own address, so the target compares directly with the symbol's value.
  for (std::uint32_t at = main->value; at + 4 <= main->value + main->size; at += 4) {
    const Segment* s = segment_holding(image, at, 4);
    if (!s) return 0;
    const auto insn = static_cast<std::uint32_t>(load_be(std::span(s->bytes).subspan(at - s->vaddr, 4)));
    if (bl_target(insn, at) == sine->value) return at + 4;
  }
  return 0;
}

}  // namespace

std::expected<std::unique_ptr<Board>, std::string> Board::open(const std::filesystem::path& image,
                                                               BoardOptions options) {
  auto elf = ElfImage::read(image);
  if (!elf) return Error(elf.error());
  return create(std::move(*elf), options);
}

std::expected<std::unique_ptr<Board>, std::string> Board::create(ElfImage image, BoardOptions options) {
  if (options.load_address % 4 != 0)
    return Error(fmt::format("load address 0x{:x} is not a multiple of 4", options.load_address));
  // Summed in 64 bits, so that a high load address cannot wrap round and pass the check.
  const std::uint64_t end = std::uint64_t{options.load_address} + image.end() + kSecondaryStackSize;
  if (end > options.ram_size)
    return Error(fmt::format("load address 0x{:x} leaves no room for the image (0x{:x} bytes) and the "
                             "secondary stack in 0x{:x} bytes of RAM",
                             options.load_address, image.end(), options.ram_size));
  return std::make_unique<Board>(Token{}, std::move(image), options);
}

Board::Board(Token, ElfImage image, BoardOptions options)
    : options_(options), image_(std::move(image)), ram_(options.ram_size), rom_(rom_contents()) {
  // Both cores get the same host buffers, so a store by one is seen by the other, and reload and
  // the debugger reach guest memory directly. ram_ and rom_ must therefore keep their storage
  // while the workers exist.
  const std::array regions = {
      MappedRegion{0, ram_.data(), ram_.size(), UC_PROT_ALL},
      MappedRegion{kRomBase, rom_.data(), rom_.size(), UC_PROT_READ | UC_PROT_EXEC},
  };
  for (int i = 0; i < 2; ++i) workers_.push_back(std::make_unique<Worker>(i, regions));
  loop_head_ = find_loop_head(image_);
  install_traps();
  reload();
  // Threads start last, once the traps are set and the cores reset, since work uses the core
  // without further setup.
  for (auto& w : workers_) w->thread = std::thread([this, &w = *w] { work(w); });
}

Board::~Board() {
  std::unique_lock lock(mutex_);
  quitting_ = true;
  work_cv_.notify_all();
  auto idle = [this] {
    return std::none_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->busy; });
  };
  while (!idle()) {
    for (auto& w : workers_)
      if (w->busy) w->core.request_stop();
    stop_cv_.wait_for(lock, kStopRetry);
  }
  // A worker needs mutex_ to wake from its wait and see quitting_, so joining with the lock held
  // would deadlock.
  lock.unlock();
  for (auto& w : workers_) w->thread.join();
}

// Called once, by the constructor; reload does not install these again. A callback that returns
// nullopt lets the core run on, and one that returns a StopEvent ends the run.
void Board::install_traps() {
  const std::uint32_t base = options_.load_address;
  if (const auto halt = image_.symbol("_exit.crt0")) {
    for (auto& w : workers_) {
      w->core.add_trap(base + halt->value, [this](Core& core, std::uint32_t) -> std::optional<StopEvent> {
        if (core.index() == 0) main_returned_ = true;
        return StopEvent{.kind = StopKind::Halted,
                         .detail = fmt::format("core {} halted in _exit.crt0", core.index())};
      });
    }
  }
  Core& primary = core(0);
  if (loop_head_ != 0) {
    primary.add_trap(base + loop_head_, [this](Core&, std::uint32_t) -> std::optional<StopEvent> {
      // The value before the increment is the number of finished passes: the first arrival has
      // completed 0. With a target of 3 the fourth arrival stops the core.
      const std::uint64_t completed = head_hits_++;
      if (pass_observer_) pass_observer_(completed);
      if (pass_target_ && completed >= *pass_target_) return StopEvent{.kind = StopKind::Limit};
      return std::nullopt;
    });
  }
  if (const auto main = image_.symbol("main"); main && options_.secondary) {
    primary.add_trap(base + main->value, [this](Core&, std::uint32_t) -> std::optional<StopEvent> {
      // This runs on the primary's worker thread, which released mutex_ before Core::run, so the
      // lock can be taken here. The primary still counts as busy, which makes the second core
      // start at once.
      std::lock_guard lock(mutex_);
      if (!secondary_active_) start_secondary_locked();
      return std::nullopt;
    });
  }
  const auto bss = image_.symbol("__bss_start");
  const auto stack = image_.symbol("__stack_start");
  // A stack growing down past __stack_start enters this range. Ordinary stores to variables hit it
  // too, so the callback looks at sp to tell the two apart.
  if (options_.stack_guard && bss && stack && bss->value < stack->value) {
    const std::uint32_t low = base + bss->value;
    const std::uint32_t bound = base + stack->value;
    // A store into zero-initialised data while sp has come down into it.
    primary.add_write_guard(low, bound, [low, bound](Core& core, std::uint32_t address) -> std::optional<StopEvent> {
      const std::uint32_t sp = core.reg(kSp);
      if (sp < low || sp >= bound) return std::nullopt;
      return StopEvent{.kind = StopKind::Fault,
                       .address = address,
                       .detail = fmt::format("core 0: stack overflow: sp 0x{:08x} below the stack region at "
                                             "0x{:08x}, store to 0x{:08x} at pc 0x{:08x}",
                                             sp, bound, address, core.reg(kPc)),
                       .fault = FaultKind::StackOverflow};
    });
  }
  for (RomRoutine r : kRomRoutines) {
    for (auto& w : workers_) {
      w->core.add_trap(rom_address(r), [this, r](Core&, std::uint32_t) -> std::optional<StopEvent> {
        // This stop is how call learns that its routine has returned. The other ROM routines are
        // only counted, and the core goes on to execute them.
        if (r == RomRoutine::ReturnTrap) return StopEvent{.kind = StopKind::Limit};
        ++rom_calls_[static_cast<std::size_t>(r)];
        return std::nullopt;
      });
    }
  }
}

// Brings memory, cores and counters back to the starting state. It stops nothing itself, so the
// cores must be idle when it is called.
void Board::reload() {
  std::lock_guard lock(mutex_);
  // Filled before the segments are copied in: bytes outside them keep the pattern, which
  // stack_high_water relies on to find untouched stack.
  ram_.fill(kFillPattern);
  for (const Segment& s : image_.segments())
    std::copy(s.bytes.begin(), s.bytes.end(), ram_.bytes(options_.load_address + s.vaddr, s.bytes.size()).begin());
  for (auto& w : workers_) {
    // RAM was rewritten through the host buffer, so code translated from its former contents has
    // to go.
    w->core.flush_all_code();
    w->result.reset();
    w->awaiting_release = false;
  }
  core(0).reset(options_.load_address + image_.entry());
  core(1).reset(options_.load_address + kSecondaryEntryOffset);
  secondary_active_ = false;
  head_hits_ = 0;
  main_returned_ = false;
  for (auto& c : rom_calls_) c = 0;
  // Stops still queued belong to the earlier run and must not be reported for the new one.
  queued_.clear();
  dirty_code_.clear();
}

std::uint32_t Board::parameter_word(std::string_view name) const { return address_of(name); }

// Each word receives the ROM routine's distance from the load address, or 0 when it is not wanted.
// The unsigned difference may wrap; adding the load address back modulo 2^32 still gives the
// routine. A reload rewrites RAM, so this has to be called again afterwards.
void Board::configure_watchdog(bool init, bool trigger) {
  const std::uint32_t base = options_.load_address;
  ram_.write32(parameter_word(".WDG_INIT"), init ? rom_address(RomRoutine::WatchdogInit) - base : 0);
  ram_.write32(parameter_word(".WDG_TRIGGER"), trigger ? rom_address(RomRoutine::WatchdogTrigger) - base : 0);
}

void Board::work(Worker& worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_cv_.wait(lock, [&] { return quitting_ || worker.command != ResumeMode::Stay; });
    if (quitting_) return;
    // Taking the command leaves Stay behind, so one resume causes one run.
    const ResumeMode mode = std::exchange(worker.command, ResumeMode::Stay);
    // The run must not hold mutex_: interrupt, wait_for_stop and the trap on main need it while
    // the core executes.
    lock.unlock();
    StopEvent event = worker.core.run(mode);
    lock.lock();
    // The result is stored and busy cleared under the same lock, so a waiter that finds the core
    // idle also finds its event.
    worker.result = std::move(event);
    worker.busy = false;
    stop_cv_.notify_all();
  }
}

// The caller holds mutex_. If the primary is idle and no continue is pending, the core is only
// reset to its entry point and waits for the next resume.
void Board::start_secondary_locked() {
  secondary_active_ = true;
  Worker& w = *workers_[1];
  w.core.reset(options_.load_address + kSecondaryEntryOffset);
  // Released while the primary runs, or resumed while it waited: it runs, without
  // the stop request that ended its run before a reload.
  if (workers_[0]->busy || std::exchange(w.awaiting_release, false)) {
    w.core.clear_stop_request();
    w.command = ResumeMode::Continue;
    w.busy = true;
    work_cv_.notify_all();
  }
}

// A second release has no effect until reload clears secondary_active_.
void Board::release_secondary() {
  std::lock_guard lock(mutex_);
  if (!secondary_active_) start_secondary_locked();
}

void Board::resume(std::span<const ResumeMode> per_core) {
  std::lock_guard lock(mutex_);
  if (!queued_.empty()) {  // a stop that is still owed to the debugger comes first
    StopEvent event = std::move(queued_.front());
    queued_.pop_front();
    // The queued event becomes a result again, so the next wait_for_stop returns it without any
    // core having moved.
    workers_.at(static_cast<std::size_t>(event.core))->result = std::move(event);
    stop_cv_.notify_all();
    return;
  }
  // Debugger writes bypass the cores, so the written ranges are dropped from both cores'
  // translations before either one runs.
  for (auto& w : workers_) {
    for (const auto& [begin, end] : dirty_code_) w->core.flush_code(begin, end);
  }
  dirty_code_.clear();
  // Cores beyond the end of per_core are left alone, as if they had been given Stay.
  for (int i = 0; i < static_cast<int>(workers_.size()) && i < static_cast<int>(per_core.size()); ++i) {
    Worker& w = *workers_[static_cast<std::size_t>(i)];
    const ResumeMode mode = per_core[static_cast<std::size_t>(i)];
    if (mode == ResumeMode::Stay || w.busy) continue;
    if (held(i)) {
      // A held core does not move: a step ends at once where it stands, a continue
      // waits for the release.
      if (mode == ResumeMode::Step)
        w.result = StopEvent{.core = i, .kind = StopKind::Stepped, .pc = w.core.reg(kPc)};
      else
        w.awaiting_release = true;
      continue;
    }
    // An old result would satisfy the next wait at once, and an old stop request could end the new
    // run early, so both are cleared before the worker is woken.
    w.result.reset();
    w.core.clear_stop_request();
    w.command = mode;
    w.busy = true;
  }
  work_cv_.notify_all();
  // A step of a held core has produced its result without a worker, so waiters are woken here.
  stop_cv_.notify_all();
}

// The timeout bounds only the wait for a first event. When it expires the result is nullopt and
// running cores keep running; otherwise all cores are idle on return.
std::optional<StopEvent> Board::wait_for_stop(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto has_result = [this] {
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->result.has_value(); });
  };
  if (!stop_cv_.wait_for(lock, timeout, has_result)) return std::nullopt;
  // All-stop: every core still running stops too. A stop request can be lost when
  // it lands just as a core starts, so it is repeated until the core is idle.
  for (;;) {
    bool busy = false;
    for (auto& w : workers_) {
      w->awaiting_release = false;
      if (!w->busy) continue;
      busy = true;
      w->core.request_stop();
    }
    if (!busy) break;
    stop_cv_.wait_for(lock, kStopRetry);
  }
  std::optional<StopEvent> report;
  for (auto& w : workers_) {
    if (!w->result) continue;
    StopEvent event = std::move(*w->result);
    w->result.reset();
    // One event is reported per call. Interrupted is usually just the effect of the stop requests
    // above, so it gives way to a real stop: core 0 interrupted and core 1 at a breakpoint reports
    // the breakpoint and drops the other. With two breakpoints, core 0's is reported and core 1's
    // is queued for the next resume.
    if (!report) {
      report = std::move(event);
    } else if (event.kind != StopKind::Interrupted) {
      if (report->kind == StopKind::Interrupted) std::swap(*report, event);
      if (event.kind != StopKind::Interrupted) queued_.push_back(std::move(event));
    }
  }
  return report;
}

void Board::interrupt() {
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) {
    if (w->busy) w->core.request_stop();
    // A core waiting for release has no run that could end, so its Interrupted event is made here.
    if (std::exchange(w->awaiting_release, false)) {
      w->result = StopEvent{.core = w->core.index(), .kind = StopKind::Interrupted, .pc = w->core.reg(kPc)};
      stop_cv_.notify_all();
    }
  }
}

// Reads secondary_active_ without locking; resume and core_name hold mutex_ around it.
bool Board::held(int core_index) const { return core_index == 1 && !secondary_active_; }

RunResult Board::run_primary_and_wait() {
  // While the second core is held, its Continue only marks it as waiting, and it starts when it is
  // released.
  const std::array modes = {ResumeMode::Continue, ResumeMode::Continue};
  resume(modes);
  StopEvent stop = *wait_for_stop(kForever);
  return {std::move(stop), passes()};
}

RunResult Board::run_passes(std::uint64_t count) {
  if (loop_head_ == 0) throw std::runtime_error("this image has no recognisable main loop");
  // After 3 finished passes a count of 2 sets the target to 5. Another stop may come first, so the
  // caller should look at the event and the pass count in the result.
  pass_target_ = passes() + count;
  RunResult result = run_primary_and_wait();
  pass_target_.reset();
  return result;
}

// The address includes the load offset. Whichever core arrives first ends the run, and both traps
// can be removed afterwards because wait_for_stop leaves the cores idle.
RunResult Board::run_to(std::uint32_t address) {
  std::array<Core::TrapId, 2> ids{};
  for (auto& w : workers_)
    ids[static_cast<std::size_t>(w->core.index())] = w->core.add_trap(
        address, [](Core&, std::uint32_t) -> std::optional<StopEvent> { return StopEvent{.kind = StopKind::Limit}; });
  RunResult result = run_primary_and_wait();
  for (auto& w : workers_) w->core.remove_trap(ids[static_cast<std::size_t>(w->core.index())]);
  return result;
}

RunResult Board::run_to(std::string_view symbol) { return run_to(address_of(symbol)); }

// Runs a guest routine on core 0 by the ARM calling convention: four arguments in r0 to r3, the
// rest on the stack, the result in r0 and r1. The registers are put back even when the call fails,
// but what the routine wrote to memory stays.
std::expected<CallResult, StopEvent> Board::call(std::uint32_t address, std::span<const std::uint32_t> args) {
  Core& c = core(0);
  std::array<std::uint32_t, kRegisterCount> saved{};
  for (int i = 0; i < kRegisterCount; ++i) saved[static_cast<std::size_t>(i)] = c.reg(i);

  std::uint32_t sp = saved[kSp];
  // In 64 bits an sp below 0x100 wraps to a huge address and fails the test, so a core that has
  // not set up its stack yet borrows the image's stack.
  if (!ram_.contains(std::uint64_t{sp} - 0x100, 0x100)) sp = address_of("__stack_end") & ~7u;
  const std::size_t stacked = args.size() > 4 ? args.size() - 4 : 0;
  // Rounded down to the 8-byte alignment the convention asks for. With 7 arguments, 3 are stacked:
  // sp 0x8000 becomes 0x7ff4, then 0x7ff0, where the fifth argument goes.
  sp = (sp - static_cast<std::uint32_t>(4 * stacked)) & ~7u;
  for (std::size_t k = 0; k < stacked; ++k) ram_.write32(sp + static_cast<std::uint32_t>(4 * k), args[4 + k]);
  for (int i = 0; i < 4; ++i)
    c.set_reg(i, static_cast<std::size_t>(i) < args.size() ? args[static_cast<std::size_t>(i)] : 0);
  c.set_reg(kSp, sp);
  c.set_reg(kLr, rom_address(RomRoutine::ReturnTrap));
  c.set_reg(kPc, address);

  // The second core stays stopped, so it does not advance during the call.
  const std::array modes = {ResumeMode::Continue, ResumeMode::Stay};
  resume(modes);
  StopEvent stop = *wait_for_stop(kForever);
  const CallResult result{c.reg(0), c.reg(1)};
  for (int i = 0; i < kRegisterCount; ++i) c.set_reg(i, saved[static_cast<std::size_t>(i)]);
  // The kind alone is not enough, since pass targets and run_to also stop with Limit; the pc shows
  // that the routine came back.
  if (stop.kind != StopKind::Limit || stop.pc != rom_address(RomRoutine::ReturnTrap))
    return std::unexpected(std::move(stop));
  return result;
}

std::expected<CallResult, StopEvent> Board::call(std::string_view routine, std::span<const std::uint32_t> args) {
  return call(address_of(routine), args);
}

// Returns the address in RAM, load offset included, and throws for a name the image lacks.
std::uint32_t Board::address_of(std::string_view symbol) const {
  const auto s = image_.symbol(symbol);
  if (!s) throw std::out_of_range(fmt::format("unknown symbol '{}'", symbol));
  return options_.load_address + s->value;
}

// Each arrival at the loop head opens a pass, so the latest one is unfinished until main returns:
// 4 arrivals count as 3 passes, or as 4 once main has returned.
std::uint64_t Board::passes() const {
  const std::uint64_t hits = head_hits_;
  return main_returned_ || hits == 0 ? hits : hits - 1;
}

std::uint64_t Board::rom_calls(RomRoutine routine) const { return rom_calls_[static_cast<std::size_t>(routine)]; }

std::uint32_t Board::scratch_address() const { return static_cast<std::uint32_t>(ram_.size()) - 0x10000; }

// The stack is used from its high end down, so the first byte from the low end that lost the fill
// pattern marks the deepest use. In a 0x1000-byte stack first changed at 0xE00 this gives 0x200;
// an untouched stack gives 0. A deepest byte that happens to equal the pattern is not counted.
std::uint32_t Board::stack_high_water() const {
  const std::uint32_t start = address_of("__stack_start");
  const std::uint32_t end = address_of("__stack_end");
  const auto stack = ram_.bytes(start, end - start);
  const auto used = std::find_if(stack.begin(), stack.end(), [](std::uint8_t b) { return b != kFillPattern; });
  return static_cast<std::uint32_t>(stack.end() - used);
}

// The observer is called on the primary's worker thread, without mutex_ held, so it should be set
// while the cores are idle.
void Board::set_pass_observer(std::function<void(std::uint64_t)> observer) { pass_observer_ = std::move(observer); }

// DebugTarget

int Board::core_count() const { return static_cast<int>(workers_.size()); }

std::string Board::core_name(int core) const {
  if (core == 0) return "core 0, primary (main)";
  std::lock_guard lock(mutex_);
  return held(core) ? "core 1, secondary (background), waiting for release" : "core 1, secondary (background)";
}

std::uint32_t Board::read_register(int core_index, int index) { return core(core_index).reg(index); }

void Board::write_register(int core_index, int index, std::uint32_t value) { core(core_index).set_reg(index, value); }

// The range must lie wholly in RAM or wholly in ROM, otherwise the span is empty. Callers compare
// sizes to detect that, which lets a request for zero bytes succeed.
std::span<std::uint8_t> Board::host_bytes(std::uint32_t address, std::size_t length) {
  if (ram_.contains(address, length)) return ram_.bytes(address, length);
  if (address >= kRomBase && address - kRomBase + std::uint64_t{length} <= kRomSize)
    return std::span(rom_).subspan(address - kRomBase, length);
  return {};
}

bool Board::read_memory(std::uint32_t address, std::span<std::uint8_t> out) {
  const auto bytes = host_bytes(address, out.size());
  if (bytes.size() != out.size()) return false;
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

bool Board::write_memory(std::uint32_t address, std::span<const std::uint8_t> in) {
  const auto bytes = host_bytes(address, in.size());
  if (bytes.size() != in.size()) return false;
  std::copy(in.begin(), in.end(), bytes.begin());
  std::lock_guard lock(mutex_);
  // Only noted here; resume flushes the range before the cores next run.
  dirty_code_.emplace_back(address, address + static_cast<std::uint32_t>(in.size()));
  return true;
}

// The lock is gone on return, so the answer holds only as long as no other thread resumes a core.
bool Board::all_stopped() const {
  std::lock_guard lock(mutex_);
  return std::none_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->busy; });
}

// Traps and watchpoints change the cores' translated code: only while all are stopped.
bool Board::add_breakpoint(std::uint32_t address) {
  if (!all_stopped()) return false;
  // Adding the same address twice keeps one trap per core, so a single removal clears it.
  if (breakpoints_.contains(address)) return true;
  std::array<Core::TrapId, 2> ids{};
  for (auto& w : workers_)
    ids[static_cast<std::size_t>(w->core.index())] = w->core.add_trap(
        address, [](Core&, std::uint32_t) -> std::optional<StopEvent> { return StopEvent{.kind = StopKind::Breakpoint}; });
  breakpoints_.emplace(address, ids);
  return true;
}

bool Board::remove_breakpoint(std::uint32_t address) {
  if (!all_stopped()) return false;
  const auto it = breakpoints_.find(address);
  if (it == breakpoints_.end()) return false;
  // Trap ids belong to the core that issued them, hence the lookup by core index.
  for (auto& w : workers_) w->core.remove_trap(it->second[static_cast<std::size_t>(w->core.index())]);
  breakpoints_.erase(it);
  return true;
}

bool Board::add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  if (!all_stopped()) return false;
  bool ok = true;
  // The call stands before && ok so that the second core is asked even when the first refused.
  for (auto& w : workers_) ok = w->core.add_watchpoint(address, length, kind) && ok;
  return ok;
}

bool Board::remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  if (!all_stopped()) return false;
  bool ok = true;
  for (auto& w : workers_) ok = w->core.remove_watchpoint(address, length, kind) && ok;
  return ok;
}

// The flag in the result tells whether the command was recognised; the text goes to the user
// either way.
DebugTarget::MonitorResult Board::monitor(std::string_view command) {
  if (command == "reset") {
    reload();
    return {true, "image reloaded; cores at their entry points\n"};
  }
  if (command == "secondary") {
    release_secondary();
    return {true, "core 1 released at its entry point\n"};
  }
  if (command == "offset") return {true, fmt::format("load offset 0x{:08x}\n", load_offset())};
  if (command == "passes") return {true, fmt::format("{} loop passes completed\n", passes())};
  if (command == "help" || command.empty())
    return {true,
            "monitor commands:\n"
            "  reset      reload the image and put the cores at their entry points\n"
            "  secondary  start the second core at its entry point\n"
            "  offset     show the load offset\n"
            "  passes     show the loop passes completed\n"};
  return {false, fmt::format("unknown monitor command '{}'; try 'monitor help'\n", command)};
}

}  // namespace simboard
