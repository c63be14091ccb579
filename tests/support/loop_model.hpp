// What the showcase's main loop leaves in its variables between passes, advanced
// one pass at a time, for the tests and the soak to compare with the board.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace showcase_test {

class LoopModel {
 public:
  static constexpr std::int32_t kPeriod = 1000;  // the image's default
  static constexpr std::int16_t kIncrement = 60000 / kPeriod;
  // The text the loop's encoder turns one vowel step further every pass.
  static constexpr std::array<std::string_view, 5> kTexts = {"Babel Fish", "Bebil Fosh", "Bibol Fush",
                                                             "Bobul Fash", "Bubal Fesh"};
  // flags[i] stands for 2i + 3: 1 where that is prime; the cleared entries are 9, 15,
  // 21, 25, 27, 33, 35, 39 (39 = 3 * 13 at the last index, struck by both).
  static constexpr std::array<std::uint8_t, 19> kPrimeFlags = {1, 1, 1, 0, 1, 1, 0, 1, 1, 0,
                                                               1, 0, 0, 1, 1, 0, 0, 1, 0};
  static constexpr std::int32_t kAstCount = 12346;
  static constexpr std::uint32_t kDatas = 0x11223344;
  static constexpr std::int32_t kMstatic1 = 0;
  static constexpr std::int32_t kMstatic2 = 918;

  void pass();                          // one more pass completed
  void write_mcount(std::int32_t value) { mcount_ = value; }  // a debugger's write between passes

  std::uint64_t passes() const { return passes_; }
  std::int32_t mcount() const { return mcount_; }
  std::int16_t plot1() const { return plot1_; }
  std::int16_t plot2() const { return plot2_; }
  std::uint32_t fstatic() const { return fstatic_; }
  // vshortrecord's x and y: the pass count and one more, both wrapping at 16 bits.
  std::int16_t record_x() const { return static_cast<std::int16_t>(passes_); }
  std::int16_t record_y() const { return static_cast<std::int16_t>(passes_ + 1); }
  std::string_view text() const { return kTexts[passes_ % kTexts.size()]; }

 private:
  std::uint64_t passes_ = 0;
  std::int32_t mcount_ = 0;
  std::int16_t plot1_ = -15000;
  std::int16_t plot2_ = 0;
  std::uint32_t fstatic_ = 44;
};

}  // namespace showcase_test
