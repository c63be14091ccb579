// Checks a routine, as built for the host or for the target, on the
// written-down expected results and on the comparison matrix.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "compare_matrix.hpp"
#include "expected_results.hpp"

namespace runtime_test {

// `routine(a, b)` returns the bits of the result.
template <class Bits, class Routine>
void expectResults(std::span<const ExpectedResult<Bits>> rows, Routine routine) {
  for (const ExpectedResult<Bits>& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.result, routine(row.a, row.b)) << std::hex << std::showbase << "operands " << row.a << ", " << row.b;
  }
}

// The six comparisons: the name of each one's run-time routine and its answer
// in kCompareAnswers.
struct CompareColumn {
  const char* routine;
  int CompareAnswers::*answer;
};

inline constexpr CompareColumn kCompareColumns[] = {
    {"__aeabi_dcmplt", &CompareAnswers::lt}, {"__aeabi_dcmple", &CompareAnswers::le},
    {"__aeabi_dcmpge", &CompareAnswers::ge}, {"__aeabi_dcmpgt", &CompareAnswers::gt},
    {"__aeabi_dcmpeq", &CompareAnswers::eq}, {"__aeabi_dcmpun", &CompareAnswers::un},
};

// `compare(routine, a, b)` calls the comparison of that name.
template <class Compare>
void expectCompareMatrix(Compare compare) {
  for (std::size_t row = 0; row < kCompareValues.size(); ++row) {
    for (std::size_t column = 0; column < kCompareValues.size(); ++column) {
      const std::uint64_t a = kCompareValues[row];
      const std::uint64_t b = kCompareValues[column];
      const char standing = kCompareMatrix[row][column];
      for (const CompareAnswers& answers : kCompareAnswers) {
        if (answers.standing != standing) {
          continue;
        }
        for (const CompareColumn& comparison : kCompareColumns) {
          SCOPED_TRACE(testing::Message() << comparison.routine << std::hex << std::showbase << " " << a << ", " << b
                                          << " (" << standing << ")");
          EXPECT_EQ(answers.*comparison.answer, compare(comparison.routine, a, b));
        }
      }
    }
  }
}

}  // namespace runtime_test
