// The prime sieve called on the board: its count and the flags pattern, whatever
// the flags held before.
#include <gtest/gtest.h>

#include <cstdint>

#include "prime_flags.hpp"
#include "routine_calls.hpp"

namespace {

using namespace showcase_test;

class SieveTest : public BootedBoardTest {
 protected:
  void fill_flags(std::uint8_t value) {
    for (std::uint32_t i = 0; i < 19; ++i) b().ram().write8(b().address_of("flags") + i, value);
  }
};

// Plan: the zero-initialised array of the first call, all entries set, garbage
// that is neither TRUE nor FALSE, and the pattern left by a previous call.
TEST_F(SieveTest, CountsElevenPrimesWhateverTheFlagsHeld) {
  constexpr std::uint8_t kFills[] = {0x00, 0x01, 0xa5};
  for (const std::uint8_t fill : kFills) {
    SCOPED_TRACE(int{fill});
    fill_flags(fill);
    EXPECT_EQ(11, call_int(b(), "sieve"));
    EXPECT_EQ(kPrimeFlags, read_flags(b()));
    EXPECT_EQ(11, call_int(b(), "sieve"));
    EXPECT_EQ(kPrimeFlags, read_flags(b()));
  }
}

TEST_F(SieveTest, WritesNothingPastTheLastFlag) {
  const std::uint32_t flags_end = b().address_of("flags") + 19;
  b().ram().write8(flags_end, 0x5a);  // the byte after the array
  call(b(), "sieve");
  EXPECT_EQ(0x5a, b().ram().read8(flags_end));
}

}  // namespace
