// Shared by the board tests: the real image booted on a board at a load address,
// and typed reads and writes of its variables by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include "board_debugger.hpp"
#include "byte_order.hpp"
#include "dwarf_variables.hpp"
#include "showcase_profile.hpp"

namespace showcase_test {

inline constexpr const char* kImagePath = SHOWCASE_IMAGE;
inline constexpr const char* kPieImagePath = SHOWCASE_PIE_IMAGE;  // the same, linked as a PIE

// The load addresses every start-up test runs at: the link address, a round one,
// and one that is 4 more than a multiple of 8.
inline constexpr std::uint32_t kLoadAddresses[] = {0x0, 0x10000, 0x10004};

inline std::unique_ptr<simboard::Board> open_board(const simboard::BoardOptions& options) {
  auto board = simboard::open_showcase_board(kImagePath, options);
  if (!board) throw std::runtime_error(board.error());
  return std::move(*board);
}

inline std::unique_ptr<simboard::Board> open_board(std::uint32_t load_address, bool secondary = false) {
  simboard::BoardOptions options;
  options.load_address = load_address;
  options.secondary = secondary;
  return open_board(options);
}

// Both cores at 0x20000, taking turns of instructions (as make run runs them).
inline std::unique_ptr<simboard::Board> open_deterministic_board() {
  simboard::BoardOptions options;
  options.load_address = 0x20000;
  options.secondary = true;
  options.deterministic = true;
  return open_board(options);
}

// The word at a link address as the image file holds it.
inline std::uint32_t file_word(const simboard::Board& b, std::uint32_t link_address) {
  for (const auto& s : b.image().segments())
    if (link_address >= s.vaddr && link_address + 4 <= s.vaddr + s.bytes.size())
      return static_cast<std::uint32_t>(simboard::load_be(std::span(s.bytes).subspan(link_address - s.vaddr, 4)));
  throw std::out_of_range("not in the file");
}

// A variable by the name the debugger shows, found in the DWARF scopes of `image`
// (the file the board was opened from): "routine::name" for a routine's static,
// whose symbol carries only the compiler's numeric suffix (fstatic.7).
inline simboard::DebugVariable variable(const simboard::Board& b, std::string_view name,
                                        const char* image = kImagePath) {
  auto dwarf = simboard::DwarfVariables::open(image);
  if (!dwarf) throw std::runtime_error(dwarf.error());
  auto found = dwarf->find(name, b.image());
  if (!found) throw std::runtime_error(found.error());
  return std::move(*found);
}

// Run address of a routine's static ("routine::name", through the DWARF scopes)
// or of any symbol.
inline std::uint32_t address_of(const simboard::Board& b, std::string_view name, const char* image = kImagePath) {
  if (!name.contains("::")) return b.address_of(name);
  return b.options().load_address + variable(b, name, image).link_address;
}

inline std::uint32_t u32(const simboard::Board& b, std::string_view name) {
  return b.ram().read32(address_of(b, name));
}
inline std::int32_t s32(const simboard::Board& b, std::string_view name) {
  return static_cast<std::int32_t>(u32(b, name));
}
inline std::int16_t s16(const simboard::Board& b, std::string_view name) {
  return static_cast<std::int16_t>(b.ram().read16(address_of(b, name)));
}
inline std::uint8_t u8(const simboard::Board& b, std::string_view name, std::uint32_t at = 0) {
  return b.ram().read8(address_of(b, name) + at);
}
inline void set32(simboard::Board& b, std::string_view name, std::uint32_t value) {
  b.ram().write32(address_of(b, name), value);
}

// Runs loop passes until the secondary core has started counting, within a bound:
// its host thread may get no time for a while on a busy machine.
inline bool passes_until_background_runs(simboard::Board& b, const char* image = kImagePath) {
  const std::uint32_t bcnt1 = address_of(b, "background::bcnt1", image);
  for (int pass = 0; pass < 1000 && b.ram().read32(bcnt1) == 0; ++pass)
    if (b.run_passes(1).stop.kind != simboard::StopKind::Limit) return false;
  return b.ram().read32(bcnt1) != 0;
}

// Boots to the first instruction of main: the start-up is complete.
inline void boot_to_main(simboard::Board& b) {
  const auto result = b.run_to("main");
  ASSERT_EQ(simboard::StopKind::Limit, result.stop.kind) << result.stop.detail;
}

}  // namespace showcase_test
