// The core's stack guard: stores into a guarded range checked as they happen, and
// a guard's stop taken back to the state before the storing instruction.
#include "core.hpp"

#include <algorithm>

namespace simboard {

// The longest store (an STM of 16 registers) reaches 60 bytes past its first word:
// the hook covers that much beyond the guarded range, so that every byte a guarded
// instruction stores can be put back.
constexpr std::uint32_t kLongestStore = 64;

// Stores into data-only pages reach the board's own callback (engine.hpp), which
// checks them for the guard at the cost of a comparison; a guarded range that
// reaches into other memory needs a write hook, which sends every load and store of
// the core through Unicorn's slow path.
void Core::add_write_guard(std::uint32_t begin, std::uint32_t end, Guard guard) {
  guards_.push_back({begin, end, std::move(guard)});
  const std::uint64_t watched_end = std::uint64_t{end} + kLongestStore;  // a store may start below the end
  const bool in_data_pages = std::any_of(data_only_.begin(), data_only_.end(), [&](const AddressSpan& r) {
    return begin >= r.begin && watched_end <= r.end;
  });
  if (in_data_pages) {
    data_guard_begin_ = std::min(data_guard_begin_, begin);
    data_guard_end_ = std::max<std::uint64_t>(data_guard_end_, watched_end);
    return;
  }
  uc_hook hook = 0;
  check(uc_hook_add(uc_.get(), &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Core::on_guarded_write), this,
                    begin, watched_end - 1),
        "add write guard");
}

void Core::before_data_store(void* p, std::uint32_t address, unsigned size) {
  Core& core = *static_cast<Core*>(p);
  if (address >= core.data_guard_begin_ && address < core.data_guard_end_)
    core.guarded_store(address, static_cast<int>(size));
}

void Core::on_guarded_write(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t, void* p) {
  static_cast<Core*>(p)->guarded_store(static_cast<std::uint32_t>(address), size);
}

// A guard sees a store before it lands, with every register but the pc as it
// was before the storing instruction (Unicorn 2.0.1 brings the pc up to date only
// at block starts). The core cannot stop until the instruction has finished (the
// block, untraced), so a guard's stop keeps what is needed to take it back: the
// registers, and the bytes stored into the guarded range and just above it.
void Core::guarded_store(std::uint32_t at, int size) {
  if (undo_ && undo_->instruction == instructions_) {
    keep_old_bytes(at, size);
    return;
  }
  if (pending_) return;
  for (const GuardedRange& g : guards_) {
    if (at < g.begin || at >= g.end) continue;
    if (auto event = g.guard(*this, at)) {
      Undo undo{.instruction = instructions_, .registers = {}, .bytes = {}};
      for (int i = 0; i < kRegisterCount; ++i) undo.registers[static_cast<std::size_t>(i)] = reg(i);
      undo_ = std::move(undo);
      keep_old_bytes(at, size);
      event->pc = data_access_pc(at, true);
      stop_with(std::move(*event), false);
      return;
    }
  }
}

// The host byte behind an address, for RAM mapped as I/O too (Unicorn's own
// uc_mem_read and uc_mem_write do not reach I/O regions).
std::uint8_t* Core::host_byte(std::uint32_t address) const {
  for (const MappedRegion& r : regions_)
    if (address >= r.base && address - r.base < r.size) return r.bytes + (address - r.base);
  return nullptr;
}

void Core::keep_old_bytes(std::uint32_t address, int size) {
  for (int i = 0; i < size; ++i) {
    const std::uint32_t at = address + static_cast<std::uint32_t>(i);
    if (const std::uint8_t* byte = host_byte(at)) undo_->bytes.emplace_back(at, *byte);
  }
}

void Core::undo_guarded_instruction() {
  for (auto it = undo_->bytes.rbegin(); it != undo_->bytes.rend(); ++it)
    if (std::uint8_t* byte = host_byte(it->first)) *byte = it->second;
  for (int i = 0; i < kRegisterCount; ++i)
    if (i != kPcIndex) set_reg(i, undo_->registers[static_cast<std::size_t>(i)]);
  undo_.reset();
}

}  // namespace simboard
