// The primary start-up on the board: what holds when main begins, at several load
// addresses, and the watchdog and initialisation-array calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "byte_order.hpp"
#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::Board;
using simboard::kFillPattern;
using simboard::rom_address;
using simboard::RomRoutine;
using simboard::StopKind;

constexpr int kR0 = 0, kR1 = 1, kFp = 11;
using simboard::kSpIndex;

// Compares the half-open address range from one symbol up to, not including, the other. An empty
// range counts as a match.
bool all_bytes_are(const Board& b, std::string_view from, std::string_view to, std::uint8_t value) {
  const auto bytes = b.ram().bytes(b.address_of(from), b.address_of(to) - b.address_of(from));
  return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t x) { return x == value; });
}

// Every case gets its own board, loaded at the parameter's address and stopped where main begins,
// so the tests see only what the start-up did.
class StartupTest : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override {
    board_ = open_board(GetParam());
    boot_to_main(*board_);
  }
  // The symbol's value as linked, before the load address is added. The result is dereferenced
  // unchecked, so the symbol must exist in the image.
  std::uint32_t link(std::string_view symbol) const { return board_->image().symbol(symbol)->value; }
  std::unique_ptr<Board> board_;
};

TEST_P(StartupTest, ClearsZeroInitialisedDataAndLeavesTheStackAlone) {
  EXPECT_TRUE(all_bytes_are(*board_, "__bss_start", "__bss_end", 0));
  // The fill pattern still covers the whole stack region, so nothing has been pushed there before
  // main begins.
  EXPECT_TRUE(all_bytes_are(*board_, "__stack_start", "__stack_end", kFillPattern));
}

TEST_P(StartupTest, MovesEveryWordOfTheSimpleRelocationRange) {
  const Board& b = *board_;
  const std::uint32_t offset = b.options().load_address;
  // Without this check an empty range would skip the loop and pass.
  ASSERT_LT(link("__simple_relocate_start"), link("__simple_relocate_end"));
  for (std::uint32_t a = link("__simple_relocate_start"); a < link("__simple_relocate_end"); a += 4) {
    SCOPED_TRACE(a);
    // Each word grows by the load address: at 0x10004, a file word of 0x120 must read 0x10124.
    EXPECT_EQ(file_word(b, a) + offset, b.ram().read32(offset + a));
  }
  // The three reserved words of the address table hold 0 in the file.
  for (std::uint32_t a = link("_GLOBAL_OFFSET_TABLE_"); a < link("__got_end"); a += 4)
    EXPECT_EQ(offset, b.ram().read32(offset + a));
}

TEST_P(StartupTest, EntersMainOnARoundedStackWithTwoZeroArguments) {
  Board& b = *board_;
  EXPECT_EQ(b.address_of("__stack_end") & ~7u, b.core(0).reg(kSpIndex));
  EXPECT_EQ(0u, b.core(0).reg(kFp));
  EXPECT_EQ(0u, b.core(0).reg(kR0));
  EXPECT_EQ(0u, b.core(0).reg(kR1));
}

TEST_P(StartupTest, InitialisedDataKeepsItsImageValues) {
  const Board& b = *board_;
  // Words here must equal the file exactly, so one that the start-up relocated would fail at any
  // non-zero load address.
  for (std::uint32_t a = link("__data_vaddr"); a < link("__data_vaddr") + link("__data_size"); a += 4) {
    SCOPED_TRACE(a);
    EXPECT_EQ(file_word(b, a), b.ram().read32(b.options().load_address + a));
  }
}

INSTANTIATE_TEST_SUITE_P(LoadAddresses, StartupTest, ::testing::ValuesIn(kLoadAddresses));

TEST(StartupStackTest, StackTopNotAMultipleOfEightLosesFourBytes) {
  auto b = open_board(0x10000);
  boot_to_main(*b);
  // Pins the premise: if the layout moved the stack top to a multiple of 8, the test would stop
  // here instead of checking a case that no longer arises.
  ASSERT_EQ(4u, b->address_of("__stack_end") % 8);
  EXPECT_EQ(b->address_of("__stack_end") - 4, b->core(0).reg(kSpIndex));
}

// Plan: the trigger word zero and non-zero; the init word zero and non-zero, with
// what the start-up has done when init runs; whatever watchdogTrigger held is replaced.
TEST(StartupWatchdogTest, StoresTheTriggerRoutineOrNull) {
  for (const bool trigger : {false, true}) {
    SCOPED_TRACE(trigger);
    auto b = open_board(0x10004);
    // A non-zero value beforehand makes the null store visible when no trigger is configured.
    set32(*b, "watchdogTrigger", 0xdeadbeef);
    b->probes().configure_watchdog(false, trigger);
    boot_to_main(*b);
    EXPECT_EQ(trigger ? rom_address(RomRoutine::WatchdogTrigger) : 0u, u32(*b, "watchdogTrigger"));
    EXPECT_EQ(0u, b->probes().rom_calls(RomRoutine::WatchdogInit));
  }
}

TEST(StartupWatchdogTest, CallsInitOnceAfterClearingAndRelocationBeforeTheTriggerStore) {
  auto b = open_board(0x10000);
  set32(*b, "watchdogTrigger", 0xdeadbeef);
  b->probes().configure_watchdog(true, true);
  // Stops on entry to the init routine, so the checks below see memory midway through the
  // start-up.
  const auto at_init = b->run_to(rom_address(RomRoutine::WatchdogInit));
  ASSERT_EQ(StopKind::Limit, at_init.stop.kind);
  EXPECT_EQ(0u, b->core(0).reg(kR0));
  EXPECT_EQ(0u, b->core(0).reg(kR1));
  EXPECT_TRUE(all_bytes_are(*b, "__bss_start", "__bss_end", 0));
  EXPECT_EQ(file_word(*b, b->image().symbol("__simple_relocate_start")->value) + 0x10000,
            u32(*b, "__simple_relocate_start"));  // relocated
  // The value survives although the zero-initialised range has just been found clear, so this
  // variable lies outside that range.
  EXPECT_EQ(0xdeadbeefu, u32(*b, "watchdogTrigger"));  // not yet stored
  // Resumes the same run, so the call count below covers the whole start-up.
  boot_to_main(*b);
  EXPECT_EQ(1u, b->probes().rom_calls(RomRoutine::WatchdogInit));
  EXPECT_EQ(rom_address(RomRoutine::WatchdogTrigger), u32(*b, "watchdogTrigger"));
}

TEST(StartupInitArrayTest, EmptyArrayMakesNoCall) {
  auto b = open_board(0x10000);
  boot_to_main(*b);
  for (const RomRoutine r : simboard::kRomRoutines) EXPECT_EQ(0u, b->probes().rom_calls(r));
}

// The board points the array at two entries of its own, placed in scratch memory.
TEST(StartupInitArrayTest, CallsEveryEntryInAscendingOrder) {
  constexpr std::uint32_t kLoad = 0x10004;
  auto b = open_board(kLoad);
  const std::uint32_t array = b->scratch_address();
  // The start-up adds the load address to each entry, so it is subtracted here: a target of
  // 0x20000 would be stored as 0xfffc. If the subtraction wraps, the 32-bit addition wraps back.
  b->ram().write32(array, rom_address(RomRoutine::MonitorHook) - kLoad);
  b->ram().write32(array + 4, rom_address(RomRoutine::WatchdogTrigger) - kLoad);
  set32(*b, ".INIT_S", array - kLoad);
  // The end bound is exclusive: two entries of four bytes each.
  set32(*b, ".INIT_E", array + 8 - kLoad);

  ASSERT_EQ(StopKind::Limit, b->run_to(rom_address(RomRoutine::MonitorHook)).stop.kind);
  // With the first entry just reached, the second must not have been called yet, which proves the
  // order.
  EXPECT_EQ(0u, b->probes().rom_calls(RomRoutine::WatchdogTrigger));
  EXPECT_EQ(0u, b->core(0).reg(kR0));
  boot_to_main(*b);
  EXPECT_EQ(1u, b->probes().rom_calls(RomRoutine::MonitorHook));
  EXPECT_EQ(1u, b->probes().rom_calls(RomRoutine::WatchdogTrigger));
  EXPECT_EQ(0u, u32(*b, "watchdogTrigger"));  // array entries are not the trigger
}

}  // namespace
