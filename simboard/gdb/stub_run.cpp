// Run control: why the cores stopped, continuing and stepping them, and
// breakpoints and watchpoints.
#include <algorithm>

#include <memory>

#include "agent_printf.hpp"
#include "hex.hpp"
#include "registers.hpp"
#include "stub.hpp"

namespace simboard::gdb {

namespace {

std::optional<WatchKind> watch_kind(char type) {
  switch (type) {
    case '2': return WatchKind::Write;
    case '3': return WatchKind::Read;
    case '4': return WatchKind::Access;
    default: return std::nullopt;
  }
}

bool is_signal(std::string_view text) { return text.size() == 2 && parse_hex_u32(text).has_value(); }

// "T,addr,kind" of a Z or z packet, then for a breakpoint ";X<len>,<bytecode>" per
// condition (GDB may write several back to back) and ";cmds:<persist>," with the
// commands the board is to run at the breakpoint instead of stopping.
struct PointRequest {
  char type;
  MemoryRange range;  // length is the breakpoint kind for types 0 and 1
  // The conditions the board can evaluate; empty when there are none or when GDB
  // sent one the board does not know (then GDB evaluates them all at each stop).
  std::vector<AgentExpression> conditions;
  std::vector<AgentExpression> commands;
  bool refused = false;  // a condition or a command the board cannot evaluate
};

// "X<len>,<bytecode>" items, separated by ';' or not; nullopt when malformed.
std::optional<std::vector<std::optional<AgentExpression>>> parse_expressions(std::string_view text,
                                                                             AgentExpression::Use use) {
  std::vector<std::optional<AgentExpression>> expressions;
  while (!text.empty()) {
    if (text.front() == ';') {
      text.remove_prefix(1);
      continue;
    }
    if (text.front() != 'X') return std::nullopt;
    auto [length, rest] = split_once(text.substr(1), ',').value_or(std::pair{std::string_view{}, std::string_view{}});
    const auto size = parse_hex_u32(length);
    if (!size || rest.size() < std::size_t{*size} * 2) return std::nullopt;
    const auto code = decode_hex(rest.substr(0, std::size_t{*size} * 2));
    if (!code) return std::nullopt;
    expressions.push_back(AgentExpression::parse(*code, use));
    text = rest.substr(std::size_t{*size} * 2);
  }
  return expressions;
}

std::optional<PointRequest> parse_point(std::string_view args) {
  auto [head, tail] = split_once(args, ';').value_or(std::pair{args, std::string_view{}});
  if (head.size() < 2 || head[1] != ',') return std::nullopt;
  auto range = parse_range(head.substr(2));
  if (!range) return std::nullopt;
  PointRequest request{head[0], *range, {}, {}};
  std::string_view commands;
  if (const auto at = tail.find("cmds:"); at != std::string_view::npos) {
    commands = tail.substr(at + 5);
    tail = tail.substr(0, at);
    const auto persist = split_once(commands, ',');
    if (!persist || (persist->first != "0" && persist->first != "1")) return std::nullopt;
    commands = persist->second;
  }
  auto conditions = parse_expressions(tail, AgentExpression::Use::Condition);
  auto agent = parse_expressions(commands, AgentExpression::Use::Agent);
  if (!conditions || !agent) return std::nullopt;
  for (auto& condition : *conditions) {
    if (condition)
      request.conditions.push_back(std::move(*condition));
    else
      request.refused = true;
  }
  for (auto& command : *agent) {
    if (command)
      request.commands.push_back(std::move(*command));
    else
      request.refused = true;
  }
  if (request.refused) request.conditions.clear();
  return request;
}

// What the commands of a dynamic printf may do: print, to the agent's console.
class ConsolePrinter final : public AgentEffects {
 public:
  ConsolePrinter(AgentConsole& console, CoreView& core) : console_(console), core_(core) {}
  bool collect(std::uint32_t, std::uint32_t, bool) override { return false; }
  std::optional<std::int64_t> variable(std::uint16_t) override { return std::nullopt; }
  bool set_variable(std::uint16_t, std::int64_t) override { return false; }
  bool collect_variable(std::uint16_t) override { return false; }
  bool print(std::string_view format, std::span<const std::uint64_t> arguments) override {
    console_.print(format_agent_printf(format, arguments, core_));
    return true;
  }

 private:
  AgentConsole& console_;
  CoreView& core_;
};

// ARM (4), Thumb (2) and Thumb-2 (3) breakpoint kinds; all one to the board.
bool valid_break_kind(std::uint32_t kind) { return kind >= 2 && kind <= 4; }

}  // namespace

Reply GdbStub::stop_reason(std::string_view) {
  if (!process_) return "W00";  // killed or detached in extended mode: no process
  if (non_stop_) return stopped_threads();
  if (last_stop_) return stop_packet(*last_stop_);
  // Not run yet: the cores rest at their entry points.
  return stop_packet(StopEvent{.core = 0, .kind = StopKind::Stepped});
}

Reply GdbStub::continue_(std::string_view args) { return resume_legacy(ResumeMode::Continue, args); }

Reply GdbStub::step(std::string_view args) { return resume_legacy(ResumeMode::Step, args); }

Reply GdbStub::continue_signal(std::string_view args) {
  auto [signal, address] = split_once(args, ';').value_or(std::pair{args, std::string_view{}});
  if (!is_signal(signal)) return error::kMalformed;
  return resume_legacy(ResumeMode::Continue, address);
}

Reply GdbStub::step_signal(std::string_view args) {
  auto [signal, address] = split_once(args, ';').value_or(std::pair{args, std::string_view{}});
  if (!is_signal(signal)) return error::kMalformed;
  return resume_legacy(ResumeMode::Step, address);
}

// `c` and `s` act on the thread chosen by Hc, or on all threads (continue) or the
// current one (step) when Hc chose none. Non-stop GDB resumes with vCont only: a
// legacy resume there would start cores whose stops no one takes.
Reply GdbStub::resume_legacy(ResumeMode mode, std::string_view address) {
  if (non_stop_) return "E.in non-stop mode threads are resumed with vCont";
  std::optional<int> chosen = core_for(continue_thread_);
  if (continue_thread_ && continue_thread_->kind == ThreadSelector::Kind::One && !chosen) return error::kThread;
  int core = chosen.value_or(general_core());
  if (!address.empty()) {
    auto pc = parse_hex_u32(address);
    if (!pc) return error::kMalformed;
    if (Reply written = write_one_register(core, kPcIndex, *pc); written.packet != "OK") return written;
  }
  std::vector<ResumeMode> modes(static_cast<std::size_t>(board_.core_count()), ResumeMode::Stay);
  if (mode == ResumeMode::Continue && !chosen)
    std::fill(modes.begin(), modes.end(), ResumeMode::Continue);
  else
    modes[static_cast<std::size_t>(core)] = mode;
  return resume(std::move(modes));
}

// bs and bc: one instruction of the thread chosen by Hc (or the current one) back,
// or back to the last breakpoint or watchpoint hit of the board (non-stop: of that
// thread, the others staying as they are). The replay runs
// on a thread of its own and its stop is told as if the threads had run; Ctrl-C
// meanwhile stops the replay where it is (an instant of the past).
Reply GdbStub::reverse(std::string_view args) {
  if (args != "s" && args != "c") return "";  // not offered
  const ResumeMode mode = args == "s" ? ResumeMode::Step : ResumeMode::Continue;
  const int core = core_for(continue_thread_).value_or(general_core());
  if (non_stop_ && !reverse_) return stays_where_it_is(core, kNoHistory);
  if (!reverse_) return "E." + std::string(kNoHistory);
  if (reversing_.valid()) return stays_where_it_is(core, "another thread executes backwards");
  if (non_stop_ && any_core_running()) return stays_where_it_is(core, "another thread runs");
  std::vector<ResumeMode> modes(static_cast<std::size_t>(board_.core_count()), ResumeMode::Stay);
  modes[static_cast<std::size_t>(core)] = mode;
  if (auto stop = owed_interrupt(modes)) return std::move(*stop);
  resumed_ = std::move(modes);
  set_state(RunState::Running);
  const bool others_stay = non_stop_;
  reversing_ = std::async(std::launch::async,
                          [this, core, mode, others_stay] { return reverse_->reverse(core, mode, others_stay); });
  return Reply::await_stop();
}

// vCont? lists the actions; vCont;ACTION[:TID]... gives each thread the first
// action that names it or names no thread; threads without one stay stopped.
Reply GdbStub::resume_threads(std::string_view args) {
  if (args == "?") return "vCont;c;C;s;S;t";
  auto actions = parse_vcont(args);
  if (!actions) return error::kMalformed;
  for (const auto& action : *actions)
    if (action.threads.kind == ThreadSelector::Kind::One && !alive(action.threads.thread)) return error::kThread;
  if (non_stop_) return resume_each(*actions);
  // All-stop: a stop action has nothing to stop, and would leave no core running.
  if (std::any_of(actions->begin(), actions->end(), [](const ResumeAction& action) { return action.stop; }))
    return error::kMalformed;

  std::vector<ResumeMode> modes(static_cast<std::size_t>(board_.core_count()), ResumeMode::Stay);
  bool any = false;
  for (int core = 0; core < board_.core_count(); ++core) {
    for (const auto& action : *actions) {
      if (action.threads.matches(core)) {
        modes[static_cast<std::size_t>(core)] = action.mode;
        any = true;
        break;
      }
    }
  }
  if (!any) return error::kMalformed;
  return resume(std::move(modes));
}

// Z0/Z1 share the board's one breakpoint mechanism; the board hides them from
// memory reads. Inserting or removing twice is harmless, as the protocol asks.
Reply GdbStub::insert_point(std::string_view args) {
  if (!points_) return "";  // not offered
  auto request = parse_point(args);
  if (!request) return error::kMalformed;
  auto& [type, range, conditions, commands, refused] = *request;
  if (type == '0' || type == '1') {
    if (!valid_break_kind(range.length)) return error::kMalformed;
    if (type == '0' && !commands.empty() && !refused && trace_target_)
      return insert_agent_point(range.address, std::move(conditions), std::move(commands));
    if (type == '0') remove_agent_point(range.address);
    // Inserted again: GDB replaces the conditions.
    const std::pair point{type, range.address};
    auto previous = breakpoints_.find(point);
    std::optional<std::vector<AgentExpression>> kept;
    if (previous != breakpoints_.end()) kept = std::move(previous->second);
    breakpoints_[point] = std::move(conditions);
    if (!points_->add_breakpoint(range.address, condition_at(range.address))) {
      if (kept)
        breakpoints_[point] = std::move(*kept);
      else
        breakpoints_.erase(point);
      return error::kRefused;
    }
    return "OK";
  }
  auto kind = watch_kind(type);
  if (!kind) return "";  // other kinds are not offered
  if (range.length == 0) return error::kMalformed;
  if (!within_address_space(range)) return error::kMemory;
  Watch watch{*kind, range.address, range.length};
  if (watchpoints_.contains(watch)) return "OK";
  if (!points_->add_watchpoint(range.address, range.length, *kind)) return error::kRefused;
  watchpoints_.insert(watch);
  return "OK";
}

Reply GdbStub::remove_point(std::string_view args) {
  if (!points_) return "";
  auto request = parse_point(args);
  if (!request) return error::kMalformed;
  auto& [type, range, conditions, commands, refused] = *request;
  if (type == '0' || type == '1') {
    if (!valid_break_kind(range.length)) return error::kMalformed;
    if (type == '0' && remove_agent_point(range.address)) return "OK";
    if (!breakpoints_.erase({type, range.address})) return "OK";
    const bool ok = has_breakpoint(range.address) ? points_->add_breakpoint(range.address, condition_at(range.address))
                                                  : points_->remove_breakpoint(range.address);
    return ok ? Reply("OK") : Reply(error::kRefused);
  }
  auto kind = watch_kind(type);
  if (!kind) return "";
  Watch watch{*kind, range.address, range.length};
  if (!watchpoints_.erase(watch)) return "OK";
  if (!points_->remove_watchpoint(range.address, range.length, *kind)) return error::kRefused;
  return "OK";
}

// A breakpoint with commands (dprintf with `set dprintf-style agent`): the board
// runs them where a condition holds (or always, without one) and never stops
// there. Replaces a plain breakpoint at the address.
Reply GdbStub::insert_agent_point(std::uint32_t address, std::vector<AgentExpression> conditions,
                                  std::vector<AgentExpression> commands) {
  remove_agent_point(address);
  if (breakpoints_.erase({'0', address}) && !has_breakpoint(address)) points_->remove_breakpoint(address);
  auto shared = std::make_shared<const std::pair<std::vector<AgentExpression>, std::vector<AgentExpression>>>(
      std::move(conditions), std::move(commands));
  agent_points_[address] = trace_target_->add_probe(address, [this, shared](ProbedCore& core) {
    const auto& [when, what] = *shared;
    const bool holds = when.empty() || std::any_of(when.begin(), when.end(), [&core](const AgentExpression& c) {
                         const auto value = c.evaluate(core);
                         return value && *value != 0;
                       });
    if (!holds) return;
    ConsolePrinter printer(console_, core);
    for (const AgentExpression& command : what) command.run(core, printer);
  });
  return "OK";
}

bool GdbStub::remove_agent_point(std::uint32_t address) {
  const auto it = agent_points_.find(address);
  if (it == agent_points_.end()) return false;
  trace_target_->remove_probe(it->second);
  agent_points_.erase(it);
  return true;
}

}  // namespace simboard::gdb
