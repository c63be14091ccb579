// The image's variables on a running board: found by name in the image's DWARF,
// read from the board's RAM at the load address plus their link address.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "address_symbols.hpp"
#include "board.hpp"
#include "dwarf_variables.hpp"

namespace simboard {

class BoardVariables {
 public:
  static std::expected<BoardVariables, std::string> open(const Board& board, const std::filesystem::path& image);

  // As DwarfVariables::find, and the variable lies in the board's RAM.
  std::expected<DebugVariable, std::string> find(std::string_view name);
  std::span<const std::uint8_t> bytes(const DebugVariable& variable) const;
  std::string value(const DebugVariable& variable) const;

 private:
  BoardVariables(const Board& board, DwarfVariables dwarf)
      : board_(&board), dwarf_(std::move(dwarf)), symbols_(board.image(), board.options().load_address) {}
  std::uint32_t run_address(const DebugVariable& variable) const;

  const Board* board_;
  DwarfVariables dwarf_;
  AddressSymbols symbols_;
};

}  // namespace simboard
