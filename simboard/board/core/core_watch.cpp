// Watchpoints as ARM's debug unit has them: an instruction whose access overlaps a
// watched byte stops before it runs. The accesses are those the board sees: the
// data-only pages' callbacks and, for a page outside them, the fault hook (a page
// watched for stores only is mapped without write permission, which costs only
// the stores into it) or a memory hook (a page watched for loads: it slows every
// access of the core while it exists, and stays a while after its watchpoint goes).
//
// Unicorn 2.0.1 checks a page's read permission only when it fills its TLB entry,
// and fetching code from the page fills it readable: loads from a page that holds
// code would pass unseen. Its write permission is checked at every store.
#include "core.hpp"

#include <algorithm>
#include <set>

#include "arm_access.hpp"

namespace simboard {

namespace {
constexpr std::size_t kIdlePageHooks = 4;
}  // namespace

bool Core::add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  if (length == 0 || std::uint64_t{address} + length > 0x100000000ull) return false;
  watches_.push_back({address, length, kind});
  watch_pages();
  return true;
}

bool Core::remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  const auto it = std::find_if(watches_.begin(), watches_.end(), [&](const Watch& w) {
    return w.address == address && w.length == length && w.kind == kind;
  });
  if (it == watches_.end()) return false;
  watches_.erase(it);
  watch_pages();
  return true;
}

bool Core::watches(std::uint32_t address, WatchKind kind) const {
  return std::any_of(watches_.begin(), watches_.end(), [&](const Watch& w) {
    return w.kind == kind && address >= w.address && address - w.address < w.length;
  });
}

// The checked window reaches below each watched range as far as a load or store
// multiple that overlaps it can begin, so that its first access is seen; within the
// data-only pages only, which the image's data fills.
void Core::watch_pages() {
  watch_begin_ = 0xffffffffu;
  watch_end_ = 0;
  std::set<std::uint32_t> loads, stores;  // watched pages outside the data-only ones
  for (const Watch& w : watches_) {
    const std::uint32_t low = w.address >= kLongestAccess - 4 ? w.address - (kLongestAccess - 4) : 0;
    const std::uint64_t high = std::uint64_t{w.address} + w.length;
    watch_begin_ = std::min(watch_begin_, low);
    watch_end_ = std::max(watch_end_, high);
    for (std::uint64_t page = w.address / kPageSize * kPageSize; page < high; page += kPageSize)
      if (!in_data_pages(page, page + kPageSize) && host_byte(static_cast<std::uint32_t>(page)))
        (w.kind == WatchKind::Write ? stores : loads).insert(static_cast<std::uint32_t>(page));
  }
  for (const std::uint32_t base : loads) stores.erase(base);  // the memory hook sees its stores too
  protect_pages(stores);
  hook_pages(loads);
}

// Code translated before a memory hook existed reaches memory without it, and
// with it all accesses of the core go the slow way: a hook added drops the
// translations made so far; one no longer needed stays for GDB's reinsertion at
// the next stop, unless there are more than a few.
void Core::hook_pages(const std::set<std::uint32_t>& wanted) {
  bool changed = false;
  for (const std::uint32_t base : wanted) {
    if (std::any_of(watched_pages_.begin(), watched_pages_.end(), [&](const WatchedPage& p) { return p.base == base; }))
      continue;
    uc_hook hook = 0;
    check(uc_hook_add(uc_.get(), &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                      reinterpret_cast<void*>(&Core::on_hooked_access), this, base, base + kPageSize - 1),
          "add watchpoint hook");
    watched_pages_.push_back({base, hook});
    changed = true;
  }
  while (watched_pages_.size() > std::max(wanted.size(), kIdlePageHooks)) {
    const auto idle = std::find_if(watched_pages_.begin(), watched_pages_.end(),
                                   [&](const WatchedPage& p) { return !wanted.contains(p.base); });
    uc_hook_del(uc_.get(), idle->hook);
    watched_pages_.erase(idle);
    changed = true;
  }
  if (changed) flush_all_code();
}

// A permission change takes effect at once (Unicorn empties its TLB) and leaves
// translations alone, so GDB's removal and reinsertion at every stop costs no
// translating. A page the core cannot write anyway (the ROM) stays as it is: a
// store there faults. The first change inside a mapped region splits it, for good.
void Core::protect_pages(const std::set<std::uint32_t>& wanted) {
  std::erase_if(protected_pages_, [&](const ProtectedPage& p) {
    if (wanted.contains(p.base)) return false;
    check(uc_mem_protect(uc_.get(), p.base, kPageSize, p.permissions), "give a watched page back its permissions");
    return true;
  });
  for (const std::uint32_t base : wanted) {
    if (write_protected(base)) continue;
    const auto region = std::find_if(regions_.begin(), regions_.end(), [&](const MappedRegion& r) {
      return base >= r.base && base - r.base < r.size;
    });
    if (!(region->permissions & UC_PROT_WRITE)) continue;
    check(uc_mem_protect(uc_.get(), base, kPageSize, region->permissions & ~std::uint32_t{UC_PROT_WRITE}),
          "protect a watched page");
    protected_pages_.push_back({base, region->permissions});
  }
}

bool Core::write_protected(std::uint32_t address) const {
  return std::any_of(protected_pages_.begin(), protected_pages_.end(),
                     [&](const ProtectedPage& p) { return address - p.base < kPageSize; });
}

// A store into a page without write permission, which the fault hook lets through:
// Unicorn then drops it (it treats the page as ROM), so the board makes it, as the
// data-only pages' callbacks do, once it is checked. An unaligned store comes again
// byte by byte, as it reaches those callbacks: it is checked and made then. Unicorn's
// check for self-modifying code does not run for such a page: translations of the
// bytes stored are dropped here (the block being run finishes as it was translated).
void Core::protected_store(std::uint32_t address, unsigned size, std::uint64_t value) {
  if (address % size != 0) return;
  observe_access(address, size, true);
  store(std::span(host_byte(address), size), value, order_);
  if (address < executed_high_ && address + size > executed_low_) drop_translations(address, address + size);
}

// The accessing instruction's whole access is checked at its first access in the
// window: nothing of it has been done yet, a load multiple included. The address
// told is the first watched byte it accesses, which GDB looks up in its watchpoints.
// Decoding is kept to the accesses that may hit: those of the watch's kind (a swap
// reads before it writes, and stops at its write with nothing of it done yet), and
// below a watched range only word accesses of a block whose load or store multiple
// reaches it.
void Core::watched_access(std::uint32_t address, unsigned size, bool write) {
  const std::uint64_t end = std::uint64_t{address} + size;
  bool overlaps = false, below = false;
  for (const Watch& w : watches_) {
    if ((w.kind == WatchKind::Write && !write) || (w.kind == WatchKind::Read && write)) continue;
    if (end > w.address && address < std::uint64_t{w.address} + w.length) overlaps = true;
    else if (size == 4 && address < w.address) below = true;
  }
  if (!overlaps && !(below && multiple_reaches_watch())) return;
  const Instruction insn = *accessing_instruction(address, size, write);
  access_floor_ = insn.pc;
  if (insn.misaligned && stop_if_misaligned(address, size, write)) return;  // it aborts, accessing nothing
  if (skip_watch_pc_ == insn.pc) return;
  const std::uint64_t insn_end = std::uint64_t{insn.begin} + insn.length;
  for (const Watch& w : watches_) {
    if (insn_end <= w.address || insn.begin >= std::uint64_t{w.address} + w.length) continue;
    if ((w.kind == WatchKind::Write && !insn.writes) || (w.kind == WatchKind::Read && !insn.reads)) continue;
    stop_undoing({.kind = StopKind::Watchpoint, .pc = insn.pc, .address = std::max(insn.begin, w.address), .watch = w.kind},
                 address, size, write);
    return;
  }
}

// Whether a load or store multiple of the block, with the registers as they are,
// would reach a watched byte (at most a few of them in a block). The last block
// found to hold none is remembered: a loop that accesses words just below a watched
// range (the other core's counters below the primary stack) is not decoded again.
bool Core::multiple_reaches_watch() {
  if (block_start_ == block_without_multiple_.start && block_size_ == block_without_multiple_.size) return false;
  std::optional<std::array<std::uint32_t, 16>> regs;
  for (std::uint32_t at = block_start_; at - block_start_ < block_size_; at += 4) {
    const auto insn = instruction_at(at);
    if (!insn) return true;                              // cannot tell
    if ((*insn & 0x0e000000u) != 0x08000000u) continue;  // bits 27..25: 100
    if (!regs) regs = general_registers();
    (*regs)[kPcIndex] = at;
    const auto access = data_access(*insn, *regs, reg(kCpsrIndex));
    if (!access) continue;
    for (const Watch& w : watches_)
      if (std::uint64_t{access->begin} + access->length > w.address && access->begin < std::uint64_t{w.address} + w.length)
        return true;
  }
  if (!regs) block_without_multiple_ = {block_start_, block_size_};
  return false;
}

}  // namespace simboard
