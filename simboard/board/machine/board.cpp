/*
 * Builds the two-core board from an image, its profile and the options, puts it in its starting
 * state, and saves and restores that state. create() refuses an image that cannot run here before
 * any member exists; the constructor then maps RAM and ROM into the cores and ends in reload(),
 * the same path a later reset takes. A snapshot carries registers, instruction times, the held
 * state and the pass counts but no RAM: whoever keeps one has to save and put back the bytes of
 * kept_memory() as well.
 */
#include "board.hpp"

#include "image_load.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>
#include <utility>

namespace simboard {

namespace {

using Error = std::unexpected<std::string>;

// Leaves an address already on a page boundary alone. The 64 bits keep an address in the last page
// below 4 GiB from wrapping to 0.
std::uint64_t page_up(std::uint64_t address) { return (address + kPageSize - 1) / kPageSize * kPageSize; }

}  // namespace

std::vector<MappedRegion> ram_regions(Ram& ram, const ImageProfile& profile, std::uint32_t load) {
  // Rounding begin up keeps a page that the data shares with code before it executable.
  const std::uint64_t begin = profile.data_only ? page_up(std::uint64_t{load} + profile.data_only->begin) : 0;
  const std::uint64_t end =
      profile.data_only ? std::min<std::uint64_t>(page_up(std::uint64_t{load} + profile.data_only->end), ram.size()) : 0;
  // Reached without a data-only range, where both bounds are 0, and also when rounding or clamping
  // leaves no whole page of it.
  if (begin >= end) return {{0, ram.data(), ram.size(), UC_PROT_ALL}};
  const auto at = [&](std::uint64_t address) { return static_cast<std::uint32_t>(address); };
  return {{0, ram.data(), at(begin), UC_PROT_ALL},
          {at(begin), ram.data() + begin, at(end - begin), UC_PROT_READ | UC_PROT_WRITE, true},
          {at(end), ram.data() + end, at(ram.size() - end), UC_PROT_ALL}};
}

namespace {

// RAM, then the ROM.
std::vector<MappedRegion> memory_map(Ram& ram, std::array<std::uint8_t, kRomSize>& rom, const ImageProfile& profile,
                                     std::uint32_t load) {
  std::vector<MappedRegion> regions = ram_regions(ram, profile, load);
  regions.push_back({kRomBase, rom.data(), rom.size(), UC_PROT_READ | UC_PROT_EXEC});
  return regions;
}

}  // namespace

std::expected<std::unique_ptr<Board>, std::string> Board::create(ElfImage image, ImageProfile profile,
                                                                 BoardOptions options) {
  if (image.byte_order() != ByteOrder::Big) return Error("the board runs big-endian images only");
  if (options.load_address % 4 != 0)
    return Error(fmt::format("load address 0x{:x} is not a multiple of 4", options.load_address));
  // Summed in 64 bits so that a high load address cannot wrap and pass the check. With the default
  // load address and stack size, an image ending at 0x10000 needs 0x20000 + 0x10000 + 0xf0 =
  // 0x300f0 bytes of RAM.
  const std::uint64_t end = std::uint64_t{options.load_address} + image.end() + profile.secondary_stack_size;
  if (end > options.ram_size)
    return Error(fmt::format("load address 0x{:x} leaves no room for the image (0x{:x} bytes) and the "
                             "secondary stack in 0x{:x} bytes of RAM",
                             options.load_address, image.end(), options.ram_size));
  return std::make_unique<Board>(Token{}, std::move(image), std::move(profile), options);
}

// The cores map the RAM and ROM of the board: both are members before them.
Board::Board(Token, ElfImage image, ImageProfile profile, BoardOptions options)
    : options_(options),
      image_(std::move(image)),
      profile_(std::move(profile)),
      ram_(options.ram_size),
      rom_(rom_contents()),
      cores_(memory_map(ram_, rom_, profile_, options_.load_address), options_.deterministic),
      probes_(cores_, ram_, profile_, options_) {
  reload();
}

// The probes' traps go with the cores' threads first.
Board::~Board() { cores_.quit(); }

// A core must not run while its memory and registers are rewritten: Unicorn's
// translation cache is dropped from this thread (the dispatch fuzzer's SEGV in
// page_collection_lock, a non-stop core left running by a reset).
// Unicorn 2.0.1 never reclaims the code buffer of dropped translations, so only the
// pages of run code that the load rewrites lose theirs; the image's code comes
// back as it was and keeps them.
void Board::reload() {
  cores_.stop_all();
  std::vector<std::uint32_t> rewritten;
  for (int i = 0; i < cores_.count(); ++i) {
    const auto [low, high] = core(i).executed_span();
    // The span may reach up into the ROM, which no load rewrites, so only its part in RAM is
    // walked.
    const std::uint64_t end = std::min<std::uint64_t>(high, ram_.size());
    for (std::uint64_t page = low / kPageSize * kPageSize; page < end; page += kPageSize) {
      const auto at = static_cast<std::uint32_t>(page);
      // A page that both cores have run is listed once. The comparison has to come before
      // load_image(), after which RAM already holds the new contents.
      if (std::find(rewritten.begin(), rewritten.end(), at) == rewritten.end() &&
          load_changes(ram_, image_, options_.load_address, at, static_cast<std::uint32_t>(std::min<std::uint64_t>(page + kPageSize, end))))
        rewritten.push_back(at);
    }
  }
  load_image(ram_, image_, options_.load_address);
  for (int i = 0; i < cores_.count(); ++i)
    for (const std::uint32_t page : rewritten) core(i).flush_code(page, page + kPageSize);
  core(0).reset(options_.load_address + image_.entry());
  core(1).reset(options_.load_address + profile_.secondary_entry);
  cores_.reset(1);
  probes_.reset();
}

void Board::release_secondary() {
  cores_.release(1, options_.load_address + profile_.secondary_entry, core(0).instruction_time());
}

std::uint32_t Board::address_of(std::string_view symbol) const {
  const auto s = image_.symbol(symbol);
  if (!s) throw std::out_of_range(fmt::format("unknown symbol '{}'", symbol));
  return options_.load_address + s->value;
}

std::uint32_t Board::scratch_address() const { return static_cast<std::uint32_t>(ram_.size()) - 0x10000; }

std::span<std::uint8_t> Board::memory(std::uint32_t address, std::size_t length) {
  if (ram_.contains(address, length)) return ram_.bytes(address, length);
  // Testing the base first keeps the subtraction from wrapping. At 0xf0000ff0, 0x10 bytes end
  // exactly at the ROM's 4 KiB and are granted; 0x11 bytes give the empty span.
  if (address >= kRomBase && address - kRomBase + std::uint64_t{length} <= kRomSize)
    return std::span(rom_).subspan(address - kRomBase, length);
  return {};
}

BoardSnapshot Board::snapshot() const {
  BoardSnapshot s;
  for (std::size_t i = 0; i < s.cores.size(); ++i) {
    const Core& c = cores_.core(static_cast<int>(i));
    for (int r = 0; r < kRegisterCount; ++r) s.cores[i].registers[static_cast<std::size_t>(r)] = c.reg(r);
    // Written after the loop, so that standing_pc() replaces whatever reg() gave for the program
    // counter.
    s.cores[i].registers[kPcIndex] = c.standing_pc();
    s.cores[i].time = c.instruction_time();
  }
  s.secondary_active = !cores_.held(1);
  const Probes::State probes = probes_.state();
  s.head_hits = probes.head_hits;
  s.main_returned = probes.main_returned;
  return s;
}

void Board::restore(const BoardSnapshot& s) {
  for (std::size_t i = 0; i < s.cores.size(); ++i) core(static_cast<int>(i)).restore(s.cores[i].registers, s.cores[i].time);
  cores_.turns().reset();  // where turns end follows from the instruction times
  // The primary is never held; the secondary is held again exactly when the snapshot found it
  // held.
  cores_.restore_held({false, !s.secondary_active});
  probes_.restore({s.head_hits, s.main_returned});
}

KeptMemory Board::kept_memory() {
  const std::size_t size = image_.end() + profile_.secondary_stack_size;
  return {options_.load_address, ram_.bytes(options_.load_address, size)};
}

}  // namespace simboard
