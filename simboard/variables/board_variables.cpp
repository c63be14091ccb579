/*
 * Ties names from the DWARF to bytes in the RAM of a running board. A variable obtained through
 * find is then passed to bytes or value, which turn its link address into a run address by adding
 * the load address. The board is held by pointer and must outlive this object.
 */
#include "board_variables.hpp"

#include <fmt/format.h>

#include "value_format.hpp"

namespace simboard {

std::expected<BoardVariables, std::string> BoardVariables::open(const Board& board,
                                                                const std::filesystem::path& image) {
  auto dwarf = DwarfVariables::open(image);
  if (!dwarf) return std::unexpected(dwarf.error());
  return BoardVariables(board, std::move(*dwarf));
}

std::expected<DebugVariable, std::string> BoardVariables::find(std::string_view name) {
  // The sum is taken in 64 bits, so a link address near 0xffffffff cannot wrap round to a low
  // address and pass as inside the RAM.
  auto variable = dwarf_.find(name, board_->image());
  if (variable && !board_->ram().contains(std::uint64_t{board_->options().load_address} + variable->link_address,
                                          variable->type->size))
    return std::unexpected(fmt::format("'{}' lies outside the board's RAM", name));
  return variable;
}

std::uint32_t BoardVariables::run_address(const DebugVariable& variable) const {
  return board_->options().load_address + variable.link_address;
}

std::span<const std::uint8_t> BoardVariables::bytes(const DebugVariable& variable) const {
  return board_->ram().bytes(run_address(variable), variable.type->size);
}

std::string BoardVariables::value(const DebugVariable& variable) const {
  const Ram& ram = board_->ram();
  return format_value(*variable.type, bytes(variable), {MemoryView{ram.bytes(0, ram.size())}, symbols_});
}

}  // namespace simboard
