// Shared by the board tests that call the image's routines directly or stop inside
// a loop pass: a board booted to main at a load offset that is not a multiple of 8,
// calls whose arguments are given as the procedure-call standard passes them, and
// stops at memory accesses.
#pragma once

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include "showcase_board.hpp"

namespace showcase_test {

inline constexpr std::uint32_t kRoutineLoad = 0x10004;

// A signed value as the register that carries it: a short -32768 is 0xffff8000.
constexpr std::uint32_t word(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// Calls a routine of the image; throws when it does not return.
inline simboard::CallResult call(simboard::Board& b, std::string_view routine,
                                 std::initializer_list<std::uint32_t> args = {}) {
  const auto result = b.call(routine, std::span(args.begin(), args.size()));
  if (!result) throw std::runtime_error(fmt::format("{} did not return: {}", routine, result.error().detail));
  return *result;
}
inline std::int32_t call_int(simboard::Board& b, std::string_view routine,
                             std::initializer_list<std::uint32_t> args = {}) {
  return static_cast<std::int32_t>(call(b, routine, args).r0);
}

// Runs one core past a watchpoint stop as GDB does: the stop comes before the
// accessing instruction, and one step runs it.
inline void step_over_access(simboard::Board& b, const simboard::StopEvent& stop) {
  if (stop.kind != simboard::StopKind::Watchpoint) return;
  std::array modes = {simboard::ResumeMode::Stay, simboard::ResumeMode::Stay};
  modes.at(static_cast<std::size_t>(stop.core)) = simboard::ResumeMode::Step;
  b.cores().resume(modes);
  if (!b.cores().wait_for_stop(std::chrono::seconds(20))) throw std::runtime_error("the step over the access did not end");
}

// Runs the primary core until the next access of kind `kind` to [address,
// address + length) has completed; the core then stands at the next instruction.
inline simboard::StopEvent run_to_access(simboard::Board& b, std::uint32_t address, std::uint32_t length,
                                         simboard::WatchKind kind) {
  simboard::BoardDebugger debug(b);
  if (!debug.add_watchpoint(address, length, kind)) throw std::runtime_error("watchpoint refused");
  constexpr std::array kPrimaryOnly = {simboard::ResumeMode::Continue, simboard::ResumeMode::Stay};
  b.cores().resume(kPrimaryOnly);
  const auto stop = b.cores().wait_for_stop(std::chrono::seconds(20));
  debug.remove_watchpoint(address, length, kind);
  if (!stop) throw std::runtime_error("the primary core did not stop");
  step_over_access(b, *stop);
  return *stop;
}

// A fresh board at kRoutineLoad whose start-up has run: address words adjusted,
// zero-initialised data cleared, the primary at the first instruction of main.
class BootedBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = open_board(kRoutineLoad);
    boot_to_main(*board_);
  }
  simboard::Board& b() { return *board_; }

  std::unique_ptr<simboard::Board> board_;
};

}  // namespace showcase_test
