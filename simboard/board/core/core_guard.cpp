// The data accesses the board sees (its own data-page callbacks, or memory hooks
// where those do not reach): the stack guard's store checks, and a stop taken back
// to the state before the accessing instruction.
#include "core.hpp"

#include <algorithm>

#include "arm_access.hpp"

namespace simboard {

// Stores into data-only pages reach the board's own callback (engine.hpp), which
// checks them for the guard at the cost of a comparison; a guarded range that
// reaches into other memory needs a write hook, which sends every load and store of
// the core through Unicorn's slow path. The range checked reaches past the guarded
// one by the longest store, so that every byte a guarded instruction stores can be
// put back.
void Core::add_write_guard(std::uint32_t begin, std::uint32_t end, Guard guard) {
  guards_.push_back({begin, end, std::move(guard)});
  const std::uint64_t watched_end = std::uint64_t{end} + kLongestAccess;  // a store may start below the end
  guard_begin_ = std::min(guard_begin_, begin);
  guard_end_ = std::max<std::uint64_t>(guard_end_, watched_end);
  if (in_data_pages(begin, watched_end)) return;
  uc_hook hook = 0;
  check(uc_hook_add(uc_.get(), &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Core::on_hooked_access), this,
                    begin, watched_end - 1),
        "add write guard");
}

bool Core::in_data_pages(std::uint64_t begin, std::uint64_t end) const {
  return std::any_of(data_only_.begin(), data_only_.end(),
                     [&](const AddressSpan& r) { return begin >= r.begin && end <= r.end; });
}

void Core::before_data_access(void* p, std::uint32_t address, unsigned size, bool write) {
  static_cast<Core*>(p)->observe_access(address, size, write);
}

void Core::on_hooked_access(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* p) {
  static_cast<Core*>(p)->observe_access(static_cast<std::uint32_t>(address), static_cast<unsigned>(size),
                                        type == UC_MEM_WRITE);
}

inline void Core::check_ranges(std::uint32_t address, unsigned size, bool write) {
  if (address + std::uint64_t{size} > watch_begin_ && address < watch_end_) watched_access(address, size, write);
  if (write && address >= guard_begin_ && address < guard_end_) guarded_store(address, size);
}

// Once a stop is pending the rest of the block still runs: what it stores where
// the board sees it is kept to be put back.
void Core::observe_access(std::uint32_t address, unsigned size, bool write) {
  if (undo_) {
    if (write) keep_old_bytes(address, size);
    return;
  }
  if (pending_) return;
  // A byte store that may be part of a misaligned store (core_alignment.cpp) is
  // looked at apart.
  if (write && size == 1 && ((address & 3) != 0 || address == next_byte_)) [[unlikely]] {
    observe_byte_store(address);
    return;
  }
  next_byte_ = 0;
  check_ranges(address, size, write);
}

// A byte store off a word boundary may be a misaligned store's first byte: its
// old value is kept, for it is written before the next byte shows what it is. A
// byte store right after it may be that second byte: the registers now are exact
// for the instruction that made it, so a check that finds nothing clears this byte
// as a first byte too.
void Core::observe_byte_store(std::uint32_t address) {
  if (address == next_byte_) {
    next_byte_ = 0;
    if (block_stores_misaligned() && stop_if_misaligned(address, 1, true)) return;
  } else {
    const std::uint8_t* byte = host_byte(address);
    first_byte_ = byte ? *byte : 0;
    next_byte_ = address + 1;
  }
  check_ranges(address, 1, true);
}

// A guard sees a store before it lands, with every register but the pc as it
// was before the storing instruction (Unicorn 2.0.1 brings the pc up to date only
// at block starts).
void Core::guarded_store(std::uint32_t at, unsigned size) {
  if (undo_) return;  // a watchpoint stops there already
  for (const GuardedRange& g : guards_) {
    if (at < g.begin || at >= g.end) continue;
    if (auto event = g.guard(*this, at)) {
      event->pc = data_access_pc(at, true);
      stop_undoing(std::move(*event), at, size, true);
      return;
    }
  }
}

// Stops before the accessing instruction: the registers now are those before it.
void Core::stop_undoing(StopEvent event, std::uint32_t address, unsigned size, bool write) {
  Undo undo{.registers = {}, .bytes = {}};
  for (int i = 0; i < kRegisterCount; ++i) undo.registers[static_cast<std::size_t>(i)] = reg(i);
  undo_ = std::move(undo);
  if (write) keep_old_bytes(address, size);
  stop_with(std::move(event), false);
}

// The host byte behind an address, for RAM mapped as I/O too (Unicorn's own
// uc_mem_read and uc_mem_write do not reach I/O regions).
std::uint8_t* Core::host_byte(std::uint32_t address) const {
  for (const MappedRegion& r : regions_)
    if (address >= r.base && address - r.base < r.size) return r.bytes + (address - r.base);
  return nullptr;
}

const std::uint8_t* Core::host_span(std::uint32_t address, std::uint32_t length) const {
  for (const MappedRegion& r : regions_)
    if (address >= r.base && address - r.base < r.size)
      return r.size - (address - r.base) >= length ? r.bytes + (address - r.base) : nullptr;
  return nullptr;
}

void Core::keep_old_bytes(std::uint32_t address, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    const std::uint32_t at = address + i;
    if (const std::uint8_t* byte = host_byte(at)) undo_->bytes.emplace_back(at, *byte);
  }
}

// The mode first: writing the CPSR switches the banked sp and lr.
void Core::undo_access() {
  for (auto it = undo_->bytes.rbegin(); it != undo_->bytes.rend(); ++it)
    if (std::uint8_t* byte = host_byte(it->first)) *byte = it->second;
  set_reg(kCpsrIndex, undo_->registers[kCpsrIndex]);
  for (int i = 0; i < kCpsrIndex; ++i)
    if (i != kPcIndex) set_reg(i, undo_->registers[static_cast<std::size_t>(i)]);
  undo_.reset();
}

}  // namespace simboard
