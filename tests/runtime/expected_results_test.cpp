// The reference models, as built for the host, and the comparisons on the
// written-down expected results (expected_results.hpp) and the comparison
// matrix (compare_matrix.hpp). The target tests hold the assembly to the same.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "expect_results.hpp"

namespace {

using namespace runtime_test;

TEST(ExpectedResults, Dadd) { expectResults<std::uint64_t>(kDaddResults, __aeabi_dadd); }
TEST(ExpectedResults, Dsub) { expectResults<std::uint64_t>(kDsubResults, __aeabi_dsub); }
TEST(ExpectedResults, Dmul) { expectResults<std::uint64_t>(kDmulResults, __aeabi_dmul); }
TEST(ExpectedResults, Fmul) { expectResults<std::uint32_t>(kFmulResults, __aeabi_fmul); }

TEST(ExpectedResults, ComparisonMatrix) {
  struct Named {
    std::string_view name;
    int (*routine)(std::uint64_t, std::uint64_t);
  };
  constexpr Named kRoutines[] = {
      {"__aeabi_dcmplt", __aeabi_dcmplt}, {"__aeabi_dcmple", __aeabi_dcmple}, {"__aeabi_dcmpge", __aeabi_dcmpge},
      {"__aeabi_dcmpgt", __aeabi_dcmpgt}, {"__aeabi_dcmpeq", __aeabi_dcmpeq}, {"__aeabi_dcmpun", __aeabi_dcmpun},
  };
  expectCompareMatrix([&](std::string_view name, std::uint64_t a, std::uint64_t b) {
    for (const Named& named : kRoutines) {
      if (named.name == name) {
        return named.routine(a, b);
      }
    }
    ADD_FAILURE() << name << " is not a comparison";
    return -1;
  });
}

}  // namespace
