/*
 * Runs a trace experiment: start() puts a probe on each tracepoint address, a hit builds a frame
 * in builder_ for each matching tracepoint and stores it in buffer_, and the queries answer from
 * the frame that find() selected. hit() and step() run on a core's thread under mutex_, which
 * guards definitions, frames and selection; probes_mutex_ guards the probe map alone. why_ is the
 * switch between the threads: frames are collected only while it is Running, and a core that ends
 * the run merely changes it, leaving the probes for stop(), start() or init() to remove.
 */
#include "trace_run.hpp"

#include <fmt/format.h>

#include "agent_printf.hpp"
#include "byte_order.hpp"

namespace simboard::gdb {

namespace {
constexpr std::size_t kMaxStringCollect = 4096;  // tracenz reads at most this much
}  // namespace

// What an action's agent expression does to the frame being built and to the
// trace state variables; runs under the run's lock.
class TraceRun::Collector final : public AgentEffects {
 public:
  Collector(TraceRun& run, ProbedCore& core) : run_(run), core_(core) {}

  bool collect(std::uint32_t address, std::uint32_t length, bool up_to_zero) override {
    std::vector<std::uint8_t> bytes;
    if (up_to_zero) {
      // One byte per read, so a string that runs into unreadable memory is still collected up to
      // there. The zero goes into the block too: "ab" takes 3 bytes.
      for (std::uint32_t at = 0; at < std::min<std::size_t>(length, kMaxStringCollect); ++at) {
        std::array<std::uint8_t, 1> byte{};
        if (!core_.read_memory(address + at, byte)) break;
        bytes.push_back(byte[0]);
        if (byte[0] == 0) break;
      }
    } else {
      // Checked before the resize, as a length may be close to 4 GiB; a block larger than the
      // whole buffer could not be stored anyway.
      if (length > run_.buffer_.capacity()) return false;
      bytes.resize(length);
      if (!core_.read_memory(address, bytes)) return true;  // nothing there: not collected
    }
    run_.builder_.add_memory(address, bytes);
    return true;
  }
  // operator[] creates an undefined variable with the value 0, so an expression reads 0 for it
  // instead of failing.
  std::optional<std::int64_t> variable(std::uint16_t number) override { return run_.values_[number]; }
  bool set_variable(std::uint16_t number, std::int64_t value) override {
    run_.values_[number] = value;
    return true;
  }
  bool collect_variable(std::uint16_t number) override {
    run_.builder_.add_variable(number, run_.values_[number]);
    return true;
  }
  bool print(std::string_view format, std::span<const std::uint64_t> arguments) override {
    run_.console_.print(format_agent_printf(format, arguments, core_));
    return true;
  }

 private:
  TraceRun& run_;
  ProbedCore& core_;
};

const char* why_name(TraceRun::Why why) {
  switch (why) {
    case TraceRun::Why::NotRun: return "tnotrun";
    case TraceRun::Why::Running: return "trunning";
    case TraceRun::Why::User: return "tstop";
    case TraceRun::Why::Full: return "tfull";
    case TraceRun::Why::Disconnected: return "tdisconnected";
    case TraceRun::Why::PassCount: return "tpasscount";
    case TraceRun::Why::Error: return "terror";
  }
  return "tunknown";
}

TraceRun::TraceRun(TraceTarget& target, AgentConsole& console, std::size_t buffer_size)
    : target_(target), console_(console), buffer_(buffer_size), default_size_(buffer_size) {}

// The probes' callbacks hold this, so none may outlive the object.
TraceRun::~TraceRun() { remove_probes(); }

void TraceRun::init() {
  // Done before taking mutex_: removing a probe pauses the cores, and a core waiting in hit() for
  // the lock could not pause while this thread held it.
  remove_probes();
  std::lock_guard lock(mutex_);
  tracepoints_.clear();
  // defining_ names a key of tracepoints_, which define() looks up with at(), so the two are
  // cleared together.
  defining_.reset();
  variable_definitions_.clear();
  values_.clear();
  read_only_.clear();
  usage_.clear();
  buffer_.clear();
  why_ = Why::NotRun;
  error_.clear();
  selected_.reset();
}

std::expected<void, std::string> TraceRun::define(std::string_view text) {
  if (text.empty()) return std::unexpected("an empty tracepoint definition");
  std::optional<std::uint32_t> install_at;
  {
    std::lock_guard lock(mutex_);
    if (text.front() == '-') {
      if (!defining_) return std::unexpected("actions without a tracepoint");
      auto added = add_tracepoint_actions(tracepoints_.at(*defining_), text);
      if (!added) return added;
    } else {
      auto tracepoint = parse_tracepoint(text);
      if (!tracepoint) return std::unexpected(tracepoint.error());
      const std::uint32_t number = tracepoint->number;
      tracepoints_.insert_or_assign(number, std::move(*tracepoint));
      defining_ = number;
      // hit() finds the tracepoint once it is in the map; only its address may still lack a probe.
      // The install waits until the block has released mutex_.
      if (why_ == Why::Running) install_at = tracepoints_.at(number).address;
    }
    // A trailing '-' promises more action packets, so defining_ stays set for them. A packet
    // without it closes the definition, and further actions are refused.
    if (!text.ends_with('-')) defining_.reset();
  }
  if (install_at) install(*install_at);
  return {};
}

std::expected<void, std::string> TraceRun::define_source(std::string_view text) {
  const auto reference = tracepoint_reference(text);
  std::lock_guard lock(mutex_);
  if (!reference) return std::unexpected("a malformed tracepoint source");
  const auto it = tracepoints_.find(reference->first);
  // The address must match too, since a number can be defined anew at another address.
  if (it == tracepoints_.end() || it->second.address != reference->second)
    return std::unexpected("a source for an unknown tracepoint");
  return add_tracepoint_source(it->second, text);
}

bool TraceRun::define_variable(std::string_view text) {
  auto variable = parse_trace_variable(text);
  if (!variable) return false;
  std::lock_guard lock(mutex_);
  // Set at once, so variable() knows the value before any run; start() returns to the initial
  // values.
  values_[variable->number] = variable->initial;
  variable_definitions_.insert_or_assign(variable->number, std::move(*variable));
  return true;
}

bool TraceRun::set_enabled(std::uint32_t number, std::uint32_t address, bool enabled) {
  std::lock_guard lock(mutex_);
  const auto it = tracepoints_.find(number);
  if (it == tracepoints_.end() || it->second.address != address) return false;
  // hit() reads the flag each time, so this takes effect during a run without touching the probes.
  it->second.enabled = enabled;
  return true;
}

void TraceRun::set_read_only(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges) {
  std::lock_guard lock(mutex_);
  read_only_ = std::move(ranges);
}

bool TraceRun::configure_buffer(std::optional<std::size_t> size, std::optional<bool> circular) {
  std::lock_guard lock(mutex_);
  if (why_ == Why::Running) return false;
  buffer_.configure(size ? (*size == 0 ? default_size_ : *size) : buffer_.capacity(),
                    circular.value_or(buffer_.circular()));
  // A frame number means nothing once configure() has emptied the buffer.
  selected_.reset();
  return true;
}

void TraceRun::set_disconnected_tracing(bool on) {
  std::lock_guard lock(mutex_);
  disconnected_ = on;
}

bool TraceRun::disconnected_tracing() const {
  std::lock_guard lock(mutex_);
  return disconnected_;
}

std::expected<void, std::string> TraceRun::start() {
  remove_probes();
  // A set, as several tracepoints may share an address and one probe there serves them all.
  std::set<std::uint32_t> addresses;
  {
    std::lock_guard lock(mutex_);
    if (tracepoints_.empty()) return std::unexpected("no tracepoints");
    buffer_.clear();
    usage_.clear();
    selected_.reset();
    values_.clear();
    for (const auto& [number, variable] : variable_definitions_) values_[number] = variable.initial;
    for (const auto& [number, tracepoint] : tracepoints_) addresses.insert(tracepoint.address);
    // Set before the first probe goes in, since hit() ignores hits in any other state and a core
    // may reach an early probe while later ones are still being installed.
    why_ = Why::Running;
    error_.clear();
  }
  for (std::uint32_t address : addresses) install(address);
  return {};
}

void TraceRun::stop(Why why) {
  {
    std::lock_guard lock(mutex_);
    // A run that ended by itself keeps its reason: after Full, stop(Why::User) still leaves Full.
    // The probes are removed in either case, because a run ended on a core's thread has left them
    // in place.
    if (why_ == Why::Running) stop_locked(why);
  }
  remove_probes();
}

// Also on a core's thread: the probes stay, idle, until the server's thread
// removes them.
void TraceRun::stop_locked(Why why, std::uint32_t tracepoint, std::string error) {
  why_ = why;
  why_tracepoint_ = tracepoint;
  error_ = std::move(error);
}

void TraceRun::install(std::uint32_t address) {
  std::lock_guard lock(probes_mutex_);
  // A second probe here would make hit() collect every frame twice, as it goes through all
  // tracepoints of the address itself.
  if (probes_.contains(address)) return;
  probes_.emplace(address, target_.add_probe(address, [this, address](ProbedCore& core) { hit(address, core); }));
}

void TraceRun::remove_probes() {
  std::lock_guard lock(probes_mutex_);
  // hit() and step() do not take probes_mutex_, so holding it while the cores pause blocks
  // neither.
  for (const auto& [address, id] : probes_) target_.remove_probe(id);
  probes_.clear();
}

void TraceRun::hit(std::uint32_t address, ProbedCore& core) {
  std::lock_guard lock(mutex_);
  // The probe knows only its address, so the tracepoints are searched at each hit, in number
  // order; one moved or disabled since is passed over. why_ is checked in each round because an
  // earlier tracepoint may have ended the run.
  for (auto& [number, tracepoint] : tracepoints_) {
    if (why_ != Why::Running) return;
    if (tracepoint.address != address || !tracepoint.enabled) continue;
    // Begun before the condition is tested, as the condition's Collector writes to builder_ too.
    // If the condition yields 0, the frame is neither finished nor stored.
    builder_.begin(static_cast<std::uint16_t>(number));
    if (tracepoint.condition) {
      Collector effects(*this, core);
      const auto value = tracepoint.condition->evaluate(core, &effects);
      if (!value) {
        stop_locked(Why::Error, number, fmt::format("the condition of tracepoint {} cannot be evaluated", number));
        return;
      }
      if (*value == 0) continue;
    }
    // References into a std::map stay valid while collect() updates the same entry, so hits can be
    // used again below. Counting comes first: a hit whose frame no longer fits is counted as well.
    auto& [hits, bytes] = usage_[number];
    ++hits;
    if (!collect(tracepoint, tracepoint.actions, core)) return;
    // With a pass count of 3, the third hit still stores its frame before the run ends.
    if (tracepoint.pass_count != 0 && hits >= tracepoint.pass_count) {
      stop_locked(Why::PassCount, number);
      return;
    }
    // step() takes mutex_, which is held here, so the callback must not run before hit() returns.
    // It carries the number instead of a reference, since the tracepoint may be replaced or
    // cleared between steps. A step count beyond 32 bits is capped, not cut.
    if (tracepoint.step_count != 0 && !tracepoint.step_actions.empty())
      core.follow_steps(static_cast<std::uint32_t>(std::min<std::uint64_t>(tracepoint.step_count, 0xffff'ffffu)),
                        [this, number](ProbedCore& stepped) { step(number, stepped); });
  }
}

void TraceRun::step(std::uint32_t number, ProbedCore& core) {
  std::lock_guard lock(mutex_);
  const auto it = tracepoints_.find(number);
  if (why_ != Why::Running || it == tracepoints_.end()) return;
  builder_.begin(static_cast<std::uint16_t>(number));
  // The result is not needed: a failure has already changed why_, and the next step returns at the
  // check above.
  collect(it->second, it->second.step_actions, core);
}

// The frame begun in builder_ gets the core's registers and the actions' data, and
// goes into the buffer. Registers are collected whether asked for or not: GDB 13.1
// unwinds the frame it selects from its sp, fails with "Register 13 is not
// available" without it, and then refuses to select the next frame.
bool TraceRun::collect(const Tracepoint& tracepoint, const std::vector<TraceAction>& actions, ProbedCore& core) {
  std::array<std::uint32_t, kRegisterBlockSize / 4> registers{};
  for (int index = 0; index < static_cast<int>(registers.size()); ++index)
    registers[static_cast<std::size_t>(index)] = core.reg(index);
  builder_.add_registers(registers);
  Collector effects(*this, core);
  for (const TraceAction& action : actions) {
    switch (action.kind) {
      case TraceAction::Kind::Registers: break;  // collected already
      case TraceAction::Kind::Memory: {
        // The sum wraps at 32 bits, which makes negative offsets work: base 0x2000'0000 with
        // offset 0xffff'fffc reads at 0x1fff'fffc. Memory that cannot be read adds no block, but
        // the frame is still stored.
        const std::uint32_t base = action.base_register ? core.reg(*action.base_register) : 0;
        effects.collect(base + action.offset, action.length, false);
        break;
      }
      case TraceAction::Kind::Expression:
        if (!action.expression->run(core, effects)) {
          stop_locked(Why::Error, tracepoint.number,
                      fmt::format("an action of tracepoint {} cannot be evaluated", tracepoint.number));
          return false;
        }
        break;
    }
  }
  const auto frame = builder_.finish();
  if (!buffer_.add(frame, core.core(), core.reg(kPcIndex))) {
    stop_locked(Why::Full);
    return false;
  }
  // Counts all bytes stored in this run; frames that a circular buffer drops later are not
  // subtracted.
  usage_[tracepoint.number].second += frame.size();
  return true;
}

TraceRun::Status TraceRun::status() const {
  std::lock_guard lock(mutex_);
  return {.why = why_, .tracepoint = why_tracepoint_, .error = error_, .frames = buffer_.frames(),
          .size = buffer_.capacity(), .free = buffer_.free(), .created = buffer_.created(),
          .circular = buffer_.circular(), .disconnected = disconnected_};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> TraceRun::tracepoint_usage(std::uint32_t number,
                                                                                  std::uint32_t address) const {
  std::lock_guard lock(mutex_);
  const auto it = tracepoints_.find(number);
  if (it == tracepoints_.end() || it->second.address != address) return std::nullopt;
  const auto usage = usage_.find(number);
  return usage == usage_.end() ? std::pair<std::uint64_t, std::uint64_t>{} : usage->second;
}

std::vector<std::string> TraceRun::definitions() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> replies;
  // The map gives number order, and each tracepoint's "T" reply comes first because
  // parse_tracepoint pushed it before any action or source.
  for (const auto& [number, tracepoint] : tracepoints_)
    replies.insert(replies.end(), tracepoint.replies.begin(), tracepoint.replies.end());
  return replies;
}

std::vector<std::string> TraceRun::variables() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> replies;
  for (const auto& [number, variable] : variable_definitions_) replies.push_back(trace_variable_reply(variable));
  return replies;
}

std::optional<std::int64_t> TraceRun::variable(std::uint16_t number) const {
  std::lock_guard lock(mutex_);
  // With a frame selected, the current value never stands in for one the frame lacks.
  if (selected_) return buffer_.frame(*selected_).variable(number);
  const auto it = values_.find(number);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::pair<std::size_t, std::uint16_t>> TraceRun::find(const FrameQuery& query) {
  std::lock_guard lock(mutex_);
  if (query.kind == FrameQuery::Kind::Number) {
    // A negative number leaves the frames and returns to current values, so nullopt is no failure
    // here.
    if (query.number < 0) {
      selected_.reset();
      return std::nullopt;
    }
    if (static_cast<std::uint64_t>(query.number) >= buffer_.frames()) return std::nullopt;
    selected_ = static_cast<std::size_t>(query.number);
    return std::pair{*selected_, buffer_.frame(*selected_).tracepoint()};
  }
  // The search goes on after the selected frame: with 4 selected it starts at 5, with none at 0.
  // Repeating a query thus walks through the matches.
  for (std::size_t number = selected_ ? *selected_ + 1 : 0; number < buffer_.frames(); ++number) {
    const TraceFrame frame = buffer_.frame(number);
    const std::uint32_t pc = frame.pc();
    bool match = false;
    switch (query.kind) {
      case FrameQuery::Kind::Pc: match = pc == query.low; break;
      case FrameQuery::Kind::Tracepoint: match = frame.tracepoint() == query.low; break;
      case FrameQuery::Kind::Range: match = pc >= query.low && pc <= query.high; break;
      case FrameQuery::Kind::Outside: match = pc < query.low || pc > query.high; break;
      case FrameQuery::Kind::Number: break;
    }
    if (match) {
      selected_ = number;
      return std::pair{number, frame.tracepoint()};
    }
  }
  return std::nullopt;
}

bool TraceRun::frame_selected() const {
  std::lock_guard lock(mutex_);
  return selected_.has_value();
}

std::optional<TraceRun::SelectedFrame> TraceRun::selected() const {
  std::lock_guard lock(mutex_);
  if (!selected_) return std::nullopt;
  const TraceFrame frame = buffer_.frame(*selected_);
  return SelectedFrame{*selected_, frame.tracepoint(), frame.core(), frame.pc()};
}

std::array<std::optional<std::uint32_t>, 17> TraceRun::frame_registers() const {
  std::lock_guard lock(mutex_);
  std::array<std::optional<std::uint32_t>, 17> values{};
  if (!selected_) return values;
  const TraceFrame frame = buffer_.frame(*selected_);
  // Each register takes 4 big-endian bytes in block order: r13 is at offset 52, cpsr at 64.
  if (const auto block = frame.registers()) {
    for (std::size_t index = 0; index < values.size(); ++index)
      values[index] = static_cast<std::uint32_t>(load_be(block->subspan(index * 4, 4)));
  } else {
    values[kPcIndex] = frame.pc();
  }
  return values;
}

// Called with mutex_ held, so it must not lock. The end is exclusive: a range from 0x8000 to
// 0x9000 includes 0x8fff but not 0x9000.
bool TraceRun::read_only(std::uint32_t address) const {
  for (const auto& [begin, end] : read_only_)
    if (address >= begin && address < end) return true;
  return false;
}

std::size_t TraceRun::read_frame_memory(std::uint32_t address, std::span<std::uint8_t> out, CoreView& board) const {
  std::lock_guard lock(mutex_);
  if (!selected_) return 0;
  const std::size_t collected = buffer_.frame(*selected_).read(address, out);
  // A partly collected range returns its collected front alone; read-only memory is tried only if
  // nothing was collected at address itself.
  if (collected != 0) return collected;
  // Read-only memory holds now what it held then, a byte at a time up to the
  // first byte that is not read-only.
  std::size_t length = 0;
  while (length < out.size() && read_only(address + static_cast<std::uint32_t>(length))) ++length;
  if (length == 0 || !board.read_memory(address, out.first(length))) return 0;
  return length;
}

std::string TraceRun::frame_info_xml() const {
  std::lock_guard lock(mutex_);
  std::string xml = "<traceframe-info>\n";
  // With no frame selected the reply is an empty but complete element.
  if (selected_) {
    const TraceFrame frame = buffer_.frame(*selected_);
    for (const auto& range : frame.memory())
      xml += fmt::format("<memory start=\"0x{:x}\" length=\"0x{:x}\"/>\n", range.address, range.length);
    for (std::uint32_t number : frame.variables()) xml += fmt::format("<tvar id=\"{}\"/>\n", number);
  }
  return xml + "</traceframe-info>\n";
}

std::size_t TraceRun::read_buffer(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::lock_guard lock(mutex_);
  return buffer_.read(offset, out);
}

}  // namespace simboard::gdb
