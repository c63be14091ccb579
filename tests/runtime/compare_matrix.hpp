// The six double comparisons over the value classes, written down: a matrix of
// how each value of the first column stands to each of the header row, and what
// each comparison answers for each standing. -0 equals +0; a NaN, quiet or
// signalling, of either sign, is unordered with everything, itself included.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace runtime_test {

inline constexpr std::array<std::uint64_t, 14> kCompareValues = {
    0xFFF0000000000000,  // -inf
    0xFFEFFFFFFFFFFFFF,  // -max
    0xBFF0000000000000,  // -1
    0x8010000000000000,  // -smallest normal
    0x8000000000000001,  // -smallest subnormal
    0x8000000000000000,  // -0
    0x0000000000000000,  // +0
    0x0000000000000001,  // +smallest subnormal
    0x000FFFFFFFFFFFFF,  // +largest subnormal
    0x3FF0000000000000,  // 1
    0x3FF0000000000001,  // 1 + ulp
    0x7FF0000000000000,  // +inf
    0x7FF8000000000000,  // quiet NaN
    0xFFF0000000000001,  // -signalling NaN
};

// a (row) against b (column): < less, = equal, > greater, u unordered.
inline constexpr std::array<std::string_view, 14> kCompareMatrix = {
    // b:  -inf -max -1 -min -sub -0 +0 +sub +maxsub 1 1+ulp inf qNaN -sNaN
    "=<<<<<<<<<<<uu",  // -inf
    ">=<<<<<<<<<<uu",  // -max
    ">>=<<<<<<<<<uu",  // -1
    ">>>=<<<<<<<<uu",  // -smallest normal
    ">>>>=<<<<<<<uu",  // -smallest subnormal
    ">>>>>==<<<<<uu",  // -0
    ">>>>>==<<<<<uu",  // +0
    ">>>>>>>=<<<<uu",  // +smallest subnormal
    ">>>>>>>>=<<<uu",  // +largest subnormal
    ">>>>>>>>>=<<uu",  // 1
    ">>>>>>>>>>=<uu",  // 1 + ulp
    ">>>>>>>>>>>=uu",  // +inf
    "uuuuuuuuuuuuuu",  // quiet NaN
    "uuuuuuuuuuuuuu",  // -signalling NaN
};

// What each comparison gives for each standing.
struct CompareAnswers {
  char standing;
  int lt, le, ge, gt, eq, un;
};

inline constexpr CompareAnswers kCompareAnswers[] = {
    // standing  lt le ge gt eq un
    {'<', 1, 1, 0, 0, 0, 0},
    {'=', 0, 1, 1, 0, 1, 0},
    {'>', 0, 0, 1, 1, 0, 0},
    {'u', 0, 0, 0, 0, 0, 1},
};

}  // namespace runtime_test
