/*
 * Boots a board from an image, runs the requested passes and prints a report: load address, passes
 * done, the loop's counters read from RAM, stack use. The stop reason then picks the exit status:
 * 0 for a limit or a halt, 2 for anything else, while 1 means no board was opened. The report is
 * already on out by then, so a status of 2 still comes with the counters.
 */
#include "run_command.hpp"

#include <array>
#include <fmt/format.h>
#include <string_view>

namespace simboard {

namespace {

struct Counter {
  std::string_view name;  // as the board's symbol table knows it
  int width;              // bytes
  bool secondary;         // belongs to the second core
};

constexpr std::array kCounters = {
    Counter{"mcount", 4, false},   Counter{"plot1", 2, false},    Counter{"plot2", 2, false},
    Counter{"mstatic1", 4, false}, Counter{"mstatic2", 4, false}, Counter{"period", 4, false},
    Counter{"vint", 4, false},     Counter{"background::bcnt1", 4, true},
    Counter{"background::bcnt2", 4, true},
};

// Sign-extends from the stored width, so a 16-bit 0xfffe prints as -2. Any width but 2 is read as
// 32 bits.
std::int64_t read_signed(const Board& board, std::uint32_t address, int width) {
  if (width == 2) return static_cast<std::int16_t>(board.ram().read16(address));
  return static_cast<std::int32_t>(board.ram().read32(address));
}

}  // namespace

int run_showcase(const Command& command, std::ostream& out, std::ostream& err) {
  auto board = Board::open(command.image, command.board);
  if (!board) {
    err << "simboard: " << board.error() << '\n';
    return 1;
  }
  Board& b = **board;
  const RunResult result = b.run_passes(command.passes);

  out << fmt::format("image       {}\n", command.image);
  out << fmt::format("load        0x{:08x}\n", b.load_address());
  out << fmt::format("passes      {}\n", result.passes);
  for (const Counter& c : kCounters) {
    if (c.secondary && b.core_count() < 2) continue;
    const auto symbol = b.image().symbol(c.name);
    // An image without the symbol just loses that line of the report.
    if (!symbol) continue;
    // For a name without a colon rfind gives npos, and npos + 1 wraps to 0, keeping the whole
    // name; background::bcnt1 prints as bcnt1.
    out << fmt::format("{:<11} {}\n", c.name.substr(c.name.rfind(':') + 1),
                       read_signed(b, b.load_address() + symbol->value, c.width));
  }
  out << fmt::format("stack used  {} of {} bytes\n", b.stack_high_water(),
                     b.address_of("__stack_end") - b.address_of("__stack_start"));
  switch (result.stop.kind) {
    case StopKind::Limit: out << "core 0      running\n"; return 0;
    case StopKind::Halted: out << "core 0      halted in _exit.crt0\n"; return 0;
    default:
      err << "simboard: " << (result.stop.detail.empty() ? "core stopped unexpectedly" : result.stop.detail) << '\n';
      return 2;
  }
}

}  // namespace simboard
