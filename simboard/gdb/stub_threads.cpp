// Threads: each core is one, with id core + 1.
#include "hex.hpp"
#include "stub.hpp"

namespace simboard::gdb {

bool GdbStub::alive(int thread) const { return thread >= 1 && thread <= board_.core_count(); }

// The core a selection names, if it names one that exists.
std::optional<int> GdbStub::core_for(const std::optional<ThreadSelector>& selected) const {
  if (!selected || selected->kind != ThreadSelector::Kind::One || !alive(selected->thread)) return std::nullopt;
  return core_of(selected->thread);
}

// Registers are read from the thread chosen by Hg, else from the one that stopped.
int GdbStub::general_core() const {
  if (auto core = core_for(general_thread_)) return *core;
  int stopped_core = last_stop_ ? last_stop_->core : 0;
  return stopped_core < board_.core_count() ? stopped_core : 0;
}

Reply GdbStub::select_thread(std::string_view args) {
  if (args.empty()) return error::kMalformed;
  auto selected = parse_thread(args.substr(1));
  if (!selected) return error::kMalformed;
  if (selected->kind == ThreadSelector::Kind::One && !alive(selected->thread)) return error::kThread;
  switch (args[0]) {
    case 'g': general_thread_ = selected; return "OK";
    case 'c': continue_thread_ = selected; return "OK";
    default: return error::kMalformed;
  }
}

Reply GdbStub::thread_alive(std::string_view args) {
  auto selected = parse_thread(args);
  if (!selected || selected->kind != ThreadSelector::Kind::One) return error::kMalformed;
  return alive(selected->thread) ? Reply("OK") : Reply(error::kThread);
}

Reply GdbStub::current_thread(std::string_view args) {
  if (!args.empty()) return error::kMalformed;
  return "QC" + thread_id_text(general_core(), multiprocess_);
}

// The whole list fits in the first answer.
Reply GdbStub::first_threads(std::string_view) {
  if (!process_) return "l";
  std::string reply = "m";
  for (int core = 0; core < board_.core_count(); ++core) {
    if (core > 0) reply += ',';
    reply += thread_id_text(core, multiprocess_);
  }
  return reply;
}

Reply GdbStub::more_threads(std::string_view) { return "l"; }

Reply GdbStub::thread_extra_info(std::string_view args) {
  if (!args.starts_with(',')) return error::kMalformed;
  auto selected = parse_thread(args.substr(1));
  if (!selected || selected->kind != ThreadSelector::Kind::One) return error::kMalformed;
  if (!alive(selected->thread)) return error::kThread;
  return encode_hex(board_.core_name(core_of(selected->thread)));
}

}  // namespace simboard::gdb
