/*
 * Builds a board, loads the image and answers questions about its state. Creation checks the
 * placement, then the constructor lays out memory regions, makes the two workers, installs the
 * probes, runs a first reload and only then starts the host threads. A reload puts RAM, cores and
 * counters back to the starting state and can be repeated on the same board. The RAM fill pattern
 * it leaves behind is what the stack measurement later looks for.
 */
#include "board.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>
#include <utility>

namespace simboard {

namespace {

using Error = std::unexpected<std::string>;

// Rounds up to a page boundary; an address already on one stays. With pages of 0x1000, say, 0x1234
// gives 0x2000.
std::uint64_t page_up(std::uint64_t address) { return (address + kPageSize - 1) / kPageSize * kPageSize; }

}  // namespace

std::vector<MappedRegion> ram_regions(Ram& ram, const ImageProfile& profile, std::uint32_t load) {
  // The start is rounded up because the page it falls in may also hold code, which must stay
  // executable.
  const std::uint64_t begin = profile.data_only ? page_up(std::uint64_t{load} + profile.data_only->begin) : 0;
  const std::uint64_t end =
      profile.data_only ? std::min<std::uint64_t>(page_up(std::uint64_t{load} + profile.data_only->end), ram.size()) : 0;
  // Taken when the profile names no data-only range (0 and 0), and also when the range covers no
  // whole page or starts beyond RAM.
  if (begin >= end) return {{0, ram.data(), ram.size(), UC_PROT_ALL}};
  const auto at = [&](std::uint64_t address) { return static_cast<std::uint32_t>(address); };
  return {{0, ram.data(), at(begin), UC_PROT_ALL},
          {at(begin), ram.data() + begin, at(end - begin), UC_PROT_READ | UC_PROT_WRITE, true},
          {at(end), ram.data() + end, at(ram.size() - end), UC_PROT_ALL}};
}

std::expected<std::unique_ptr<Board>, std::string> Board::create(ElfImage image, ImageProfile profile,
                                                                 BoardOptions options) {
  if (options.load_address % 4 != 0)
    return Error(fmt::format("load address 0x{:x} is not a multiple of 4", options.load_address));
  // Summed in 64 bits: in 32 bits a load address of 0xfffffffc plus the 0xf0 of stack would wrap
  // to 0xec and pass the check.
  const std::uint64_t end = std::uint64_t{options.load_address} + image.end() + kSecondaryStackSize;
  if (end > options.ram_size)
    return Error(fmt::format("load address 0x{:x} leaves no room for the image (0x{:x} bytes) and the "
                             "secondary stack in 0x{:x} bytes of RAM",
                             options.load_address, image.end(), options.ram_size));
  return std::make_unique<Board>(Token{}, std::move(image), std::move(profile), options);
}

Board::Board(Token, ElfImage image, ImageProfile profile, BoardOptions options)
    : options_(options),
      image_(std::move(image)),
      profile_(std::move(profile)),
      ram_(options.ram_size),
      rom_(rom_contents()) {
  // The regions hold raw pointers into ram_ and rom_, so both are declared before workers_ and
  // outlive the cores. From here on only the members are usable, as the parameters have been moved
  // from.
  std::vector<MappedRegion> regions = ram_regions(ram_, profile_, options_.load_address);
  regions.push_back({kRomBase, rom_.data(), rom_.size(), UC_PROT_READ | UC_PROT_EXEC});
  for (int i = 0; i < 2; ++i) workers_.push_back(std::make_unique<Worker>(i, regions));
  if (options_.deterministic)
    for (auto& w : workers_) w->core.take_turns(&turns_);
  install_halt_traps();
  install_pass_counter();
  install_secondary_release();
  install_stack_guard();
  install_rom_traps();
  reload();
  // Threads come last because work() uses the whole board. The capture binds to the Worker itself,
  // not to the loop variable, which is gone after each round.
  for (auto& w : workers_) w->thread = std::thread([this, &w = *w] { work(w); });
}

void Board::reload() {
  std::lock_guard lock(mutex_);
  // Filling comes before copying, so bytes that no segment covers keep the pattern.
  ram_.fill(kFillPattern);
  for (const Segment& s : image_.segments())
    std::copy(s.bytes.begin(), s.bytes.end(), ram_.bytes(options_.load_address + s.vaddr, s.bytes.size()).begin());
  for (auto& w : workers_) {
    // RAM has just been rewritten, so code translated from its earlier contents must not run
    // again.
    w->core.flush_all_code();
    w->result.reset();
    w->awaiting_release = false;
  }
  core(0).reset(options_.load_address + image_.entry());
  core(1).reset(options_.load_address + kSecondaryEntryOffset);
  secondary_active_ = false;
  turns_.reset();
  head_hits_ = 0;
  main_returned_ = false;
  for (auto& c : rom_calls_) c = 0;
  queued_.clear();
  // Must stay last: in deterministic mode with a history limit it records the state set up above
  // as the first checkpoint. It runs with mutex_ held, so it must not call idle(), which takes the
  // same lock.
  start_history();
}

void Board::configure_watchdog(bool init, bool trigger) {
  const std::uint32_t base = options_.load_address;
  if (!profile_.watchdog_init_word || !profile_.watchdog_trigger_word)
    throw std::out_of_range("the image has no watchdog parameter words");
  // The words hold offsets from the load address, and 0 means no hook. Unsigned wrap is intended:
  // a routine at 0x40000 with base 0x100000 is stored as 0xfff40000, and adding the base gives
  // 0x40000 again. A reload overwrites both words.
  ram_.write32(base + *profile_.watchdog_init_word, init ? rom_address(RomRoutine::WatchdogInit) - base : 0);
  ram_.write32(base + *profile_.watchdog_trigger_word, trigger ? rom_address(RomRoutine::WatchdogTrigger) - base : 0);
}

std::uint32_t Board::address_of(std::string_view symbol) const {
  const auto s = image_.symbol(symbol);
  if (!s) throw std::out_of_range(fmt::format("unknown symbol '{}'", symbol));
  return options_.load_address + s->value;
}

std::uint64_t Board::passes() const {
  const std::uint64_t hits = head_hits_;
  // A hit marks the start of a pass, so the latest one is still open until main returns: 5 hits
  // mean 4 passes, or 5 after the return. The test for 0 keeps the subtraction from wrapping.
  return main_returned_ || hits == 0 ? hits : hits - 1;
}

std::uint64_t Board::rom_calls(RomRoutine routine) const { return rom_calls_[static_cast<std::size_t>(routine)]; }

std::uint32_t Board::scratch_address() const { return static_cast<std::uint32_t>(ram_.size()) - 0x10000; }

std::uint32_t Board::stack_high_water() const {
  const AddressRange& range = primary_stack();
  const auto stack = ram_.bytes(options_.load_address + range.begin, range.end - range.begin);
  // The stack grows down, so the search runs up from its lowest address. In a 0x1000-byte stack
  // whose first changed byte is at offset 0xe00, the result is 0x200; an untouched stack gives 0.
  const auto used = std::find_if(stack.begin(), stack.end(), [](std::uint8_t b) { return b != kFillPattern; });
  return static_cast<std::uint32_t>(stack.end() - used);
}

void Board::set_pass_observer(std::function<void(std::uint64_t)> observer) { pass_observer_ = std::move(observer); }

std::span<std::uint8_t> Board::host_bytes(std::uint32_t address, std::size_t length) {
  if (ram_.contains(address, length)) return ram_.bytes(address, length);
  // The sum is 64-bit so that a huge length cannot wrap into range. A range not wholly inside RAM
  // or ROM yields an empty span, which callers detect by its size.
  if (address >= kRomBase && address - kRomBase + std::uint64_t{length} <= kRomSize)
    return std::span(rom_).subspan(address - kRomBase, length);
  return {};
}

const AddressRange& Board::primary_stack() const {
  if (!profile_.primary_stack) throw std::out_of_range("the image has no primary stack");
  return *profile_.primary_stack;
}

}  // namespace simboard
