// Instructions per call of the run-time support on the target, against Debian's
// little-endian libgcc on the same operands, both on Unicorn (ARMv4T, ARM state).
// Every target result is also checked against the reference models (the same
// routines in C++, built for the host).
// A benchmark, not a test:
//   bench_runtime [OURS.elf LIBGCC.elf]
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "aeabi.hpp"
#include "bench_inputs.hpp"
#include "program_core.hpp"
#include "tool_usage.hpp"

namespace bench {
namespace {

using showcase_test::ProgramCore;
using simboard::ByteOrder;

// How the operands fill the argument registers: kWords puts one in r0 and one in r1, kDoubles
// spreads each over two registers. A float travels as a word.
enum class Args { kWords, kDoubles };
// Says which result registers count and in what order, and whether NaN patterns can occur. kWord
// and kFloat both read r0; they differ only in the NaN test.
enum class Result { kWord, kFloat, kWordPair, kDouble };

// A row label and the function that builds its operands. The list is made when the row is run, not
// when the tables are set up.
struct OperandSet {
  const char* name;
  std::vector<Operands> (*make)();
};

// A routine and the operand classes it is timed on.
struct Case {
  // Also the symbol name looked up in both programs, so it must match their symbol tables exactly.
  const char* routine;
  Args args;
  Result result;
  // Must leave the upper half zero for one-word results, because it is compared as 64 bits with a
  // zero-extended r0.
  std::uint64_t (*host)(Operands);  // the result as Result lays it out
  std::vector<OperandSet> sets;
};

// Dropping the upper half also undoes sign extension: a quotient of -2 widened to 64 bits comes
// back as 0xFFFFFFFE, which is what r0 holds.
std::uint32_t low(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t high(std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); }
auto asInt(std::uint64_t v) { return static_cast<std::int32_t>(low(v)); }

// Adapts a comparison to the signature of Case::host. The function is a template argument, so each
// instantiation is a plain function that fits the pointer.
template <int (*Compare)(std::uint64_t, std::uint64_t)>
std::uint64_t hostCompare(Operands o) {
  return static_cast<std::uint32_t>(Compare(o.a, o.b));
}
template <std::uint64_t (*Op)(std::uint64_t, std::uint64_t)>
std::uint64_t hostDouble(Operands o) {
  return Op(o.a, o.b);
}

// The reference models are called on these operands too, so they must return a value for divisor 0
// and for INT_MIN / -1, where C++ division is undefined.
const std::vector<OperandSet> kDivisionSets = {
    {"random int32", randomIntPairs},
    {"0..60000 / 1..1000", smallIntPairs},
    {"quotient 0..15", smallQuotientIntPairs},
    {"divisor 0", zeroDivisorIntPairs},
    {"dividend 0", zeroDividendIntPairs},
    {"divisor +-1", unitDivisorIntPairs},
    {"INT_MIN / -1", intMinByMinusOnePairs},
    {"INT_MIN / other", intMinDividendIntPairs},
};
// A swapped row stands beside each lopsided class, because a routine may take a different path for
// its first and second operand. The special pairs need none, as they hold both orders already.
const std::vector<OperandSet> kSumSets = {
    {"random normals", randomDoublePairs},       {"exponents within 8", closeDoublePairs},
    {"subnormal, normal", subnormalDoublePairs}, {"normal, subnormal", [] { return swapped(subnormalDoublePairs()); }},
    {"zero, normal", zeroDoublePairs},           {"normal, zero", [] { return swapped(zeroDoublePairs()); }},
    {"special pairs", specialDoublePairs},
};
// A copy, made at start-up. The set lists must stay defined above the tables that copy them, since
// objects in one source file are initialised in order of definition.
const std::vector<OperandSet> kCompareSets = kSumSets;
const std::vector<OperandSet> kDoubleProductSets = {
    {"normal product", productDoublePairs},
    {"subnormal, normal", subnormalDoublePairs},
    {"normal, subnormal", [] { return swapped(subnormalDoublePairs()); }},
    {"zero, normal", zeroDoublePairs},
    {"normal, zero", [] { return swapped(zeroDoublePairs()); }},
    {"special pairs", specialDoublePairs},
};
const std::vector<OperandSet> kFloatProductSets = {
    {"normal product", productFloatPairs},
    {"subnormal, normal", subnormalFloatPairs},
    {"normal, subnormal", [] { return swapped(subnormalFloatPairs()); }},
    {"zero, normal", zeroFloatPairs},
    {"normal, zero", [] { return swapped(zeroFloatPairs()); }},
    {"special pairs", specialFloatPairs},
};

// Each case is run on each of its sets, one output row apiece. The conversion __aeabi_i2d reads
// only the first operand; the second still goes into r1 and has no part in the expected value.
const Case kCases[] = {
    {"__aeabi_idiv", Args::kWords, Result::kWord,
     [](Operands o) -> std::uint64_t { return low(static_cast<std::uint64_t>(__aeabi_idiv(asInt(o.a), asInt(o.b)))); },
     kDivisionSets},
    {"__aeabi_idivmod", Args::kWords, Result::kWordPair,
     [](Operands o) { return __aeabi_idivmod(asInt(o.a), asInt(o.b)); }, kDivisionSets},
    {"__aeabi_i2d", Args::kWords, Result::kDouble, [](Operands o) { return __aeabi_i2d(asInt(o.a)); },
     {{"random int32", randomIntPairs}, {"0..60000", smallIntPairs}, {"zero", zeroIntValues}}},
    {"__aeabi_dadd", Args::kDoubles, Result::kDouble, hostDouble<__aeabi_dadd>, kSumSets},
    {"__aeabi_dsub", Args::kDoubles, Result::kDouble, hostDouble<__aeabi_dsub>, kSumSets},
    {"__aeabi_dmul", Args::kDoubles, Result::kDouble, hostDouble<__aeabi_dmul>, kDoubleProductSets},
    {"__aeabi_dcmplt", Args::kDoubles, Result::kWord, hostCompare<__aeabi_dcmplt>, kCompareSets},
    {"__aeabi_dcmple", Args::kDoubles, Result::kWord, hostCompare<__aeabi_dcmple>, kCompareSets},
    {"__aeabi_dcmpge", Args::kDoubles, Result::kWord, hostCompare<__aeabi_dcmpge>, kCompareSets},
    {"__aeabi_dcmpgt", Args::kDoubles, Result::kWord, hostCompare<__aeabi_dcmpgt>, kCompareSets},
    {"__aeabi_dcmpeq", Args::kDoubles, Result::kWord, hostCompare<__aeabi_dcmpeq>, kCompareSets},
    {"__aeabi_dcmpun", Args::kDoubles, Result::kWord, hostCompare<__aeabi_dcmpun>, kCompareSets},
    {"__aeabi_fmul", Args::kWords, Result::kFloat,
     [](Operands o) -> std::uint64_t { return __aeabi_fmul(low(o.a), low(o.b)); }, kFloatProductSets},
};

// A double's two words in argument registers: the high word first on a
// big-endian target, the low word first on a little-endian one.
std::array<std::uint32_t, 2> doubleWords(std::uint64_t v, ByteOrder order) {
  return order == ByteOrder::Big ? std::array{high(v), low(v)} : std::array{low(v), high(v)};
}

// For 1.0 as the first double (0x3FF0000000000000), r0 and r1 hold 0x3FF00000 and 0 on a
// big-endian target, and 0 and 0x3FF00000 on a little-endian one.
std::array<std::uint32_t, 4> argumentRegisters(Args args, Operands o, ByteOrder order) {
  if (args == Args::kWords) {
    return {low(o.a), low(o.b), 0, 0};
  }
  const auto a = doubleWords(o.a, order);
  const auto b = doubleWords(o.b, order);
  return {a[0], a[1], b[0], b[1]};
}

// Brings the registers into the layout that Case::host returns, so that both byte orders can be
// compared with one expected value.
std::uint64_t resultValue(Result result, const simboard::CallResult& call, ByteOrder order) {
  switch (result) {
    case Result::kWord:
    case Result::kFloat:
      return call.r0;
    case Result::kWordPair:  // quotient in r0 in either byte order
      // 7 by 2 gives quotient 3 and remainder 1, so 0x0000000300000001.
      return static_cast<std::uint64_t>(call.r0) << 32 | call.r1;
    case Result::kDouble:
      return order == ByteOrder::Big ? static_cast<std::uint64_t>(call.r0) << 32 | call.r1
                                      : static_cast<std::uint64_t>(call.r1) << 32 | call.r0;
  }
  return 0;
}

// With the sign cleared, a pattern above that of infinity has a full exponent and a non-zero
// fraction: 0x7FC00000 is a NaN, 0x7F800000 is not. Integer results are never NaNs, so they must
// match exactly.
bool isNaN(Result result, std::uint64_t v) {
  switch (result) {
    case Result::kFloat:
      return (v & 0x7FFFFFFF) > 0x7F800000;
    case Result::kDouble:
      return (v & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000;
    default:
      return false;
  }
}

// Our target build must give exactly what our host build gives; libgcc picks its
// own NaN, so for it any NaN matches a NaN.
bool sameResult(Result result, std::uint64_t expected, std::uint64_t actual, bool anyNaN) {
  return expected == actual || (anyNaN && isNaN(result, expected) && isNaN(result, actual));
}

// Figures for one routine of one program on one operand set; stackBytes is the deepest over all
// its calls, and differFromHost counts calls, not distinct wrong values.
struct Measurement {
  std::uint64_t median = 0;
  std::uint64_t worst = 0;
  std::uint32_t stackBytes = 0;
  int differFromHost = 0;
};

// Calls the routine once per operand pair, gathering cost and checking the result in the same
// pass. A missing symbol or a failed call ends the measurement with an error, whereas a wrong
// result is only counted. The operands must not be empty, since the median and the worst are read
// from the sorted counts.
std::expected<Measurement, std::string> measure(ProgramCore& cpu, const Case& c, const std::vector<Operands>& operands,
                                                bool anyNaN) {
  const auto address = cpu.address_of(c.routine);
  if (!address) {
    return std::unexpected(std::string(c.routine) + " is not in the program");
  }
  Measurement m;
  std::vector<std::uint64_t> counts;
  for (const Operands& o : operands) {
    const auto call = cpu.call(*address, argumentRegisters(c.args, o, cpu.byte_order()));
    if (!call) {
      return std::unexpected(call.error());
    }
    counts.push_back(call->instructions);
    m.stackBytes = std::max(m.stackBytes, call->stack_bytes);
    m.differFromHost +=
        sameResult(c.result, c.host(o), resultValue(c.result, call->result, cpu.byte_order()), anyNaN) ? 0 : 1;
  }
  std::ranges::sort(counts);
  // With an even number of calls this is the upper of the two middle values: index 2000 of 4000.
  m.median = counts[counts.size() / 2];
  m.worst = counts.back();
  return m;
}

int run(const char* oursPath, const char* libgccPath) {
  auto oursCpu = ProgramCore::open(oursPath);
  auto libgccCpu = ProgramCore::open(libgccPath);
  // Both programs must open before the table starts. If both fail, only the first error is
  // printed.
  if (!oursCpu || !libgccCpu) {
    std::fprintf(stderr, "bench_runtime: %s\n", (!oursCpu ? oursCpu.error() : libgccCpu.error()).c_str());
    return 1;
  }

  std::printf("Instructions per call (return included), median and worst; deepest stack in bytes.\n");
  std::printf("ours: big-endian, this runtime; libgcc: Debian's little-endian libgcc. Both ARMv4T on Unicorn.\n\n");
  std::printf("| %-15s | %-19s | ours med | max | libgcc med | max | ratio | max <= | stack ours | libgcc | results off |\n",
              "routine", "operands");
  std::printf("|-----------------|---------------------|---------:|----:|-----------:|----:|------:|--------|-----------:|-------:|------------:|\n");
  int failures = 0;
  int rows = 0;
  int slowerMedians = 0;
  int slowerWorst = 0;
  for (const Case& c : kCases) {
    for (const OperandSet& set : c.sets) {
      // Made once per row, so both programs get the same pairs in the same order.
      const std::vector<Operands> operands = set.make();
      // Our build is held to exact bits, NaNs included; the libgcc call below passes true to
      // accept a NaN of another pattern.
      const auto a = measure(**oursCpu, c, operands, false);
      const auto b = measure(**libgccCpu, c, operands, true);
      // An error in either program ends the whole run with status 1; rows printed so far remain.
      if (!a || !b) {
        std::fprintf(stderr, "%s: %s\n", c.routine, (!a ? a.error() : b.error()).c_str());
        return 1;
      }
      // Below 1 means that our median takes fewer instructions: 30 against 40 gives 0.75.
      const double ratio = static_cast<double>(a->median) / static_cast<double>(b->median);
      // The casts match %llu, as std::uint64_t is unsigned long on some hosts.
      std::printf("| %-15s | %-19s | %8llu | %3llu | %10llu | %3llu | %5.2f | %-6s | %10u | %6u | %4d / %4d |\n",
                  c.routine, set.name, static_cast<unsigned long long>(a->median),
                  static_cast<unsigned long long>(a->worst), static_cast<unsigned long long>(b->median),
                  static_cast<unsigned long long>(b->worst), ratio, a->worst <= b->worst ? "yes" : "no",
                  a->stackBytes, b->stackBytes, a->differFromHost, b->differFromHost);
      // Only our own wrong results decide the exit status. Differences in libgcc are shown in the
      // row, and being slower is no failure.
      failures += a->differFromHost;
      ++rows;
      // A tie does not count as slower, in line with the "max <=" column, which says yes on
      // equality.
      slowerMedians += a->median > b->median ? 1 : 0;
      slowerWorst += a->worst > b->worst ? 1 : 0;
    }
  }
  std::printf("\nmax <=: our worst case at or below libgcc's on the same operands.\n"
              "results off: target results that differ from the reference models of this runtime, ours / libgcc\n"
              "(ours bit for bit; libgcc with any NaN matching any NaN).\n\n"
              "%d rows: %d with our median above libgcc's, %d with our worst case above libgcc's.\n",
              rows, slowerMedians, slowerWorst);
  return failures == 0 ? 0 : 1;
}

}  // namespace

constexpr const char* kHelp =
    "usage: bench_runtime [OURS.elf LIBGCC.elf]\n"
    "Counts the instructions per call of each run-time routine of OURS.elf (the\n"
    "build's target run-time program if not given) against Debian's little-endian\n"
    "libgcc routines in LIBGCC.elf, both on Unicorn, on each class of operands;\n"
    "every result is also checked against the reference models. Exits 1 when a\n"
    "result was wrong.\n";

}  // namespace bench

int main(int argc, char** argv) {
  if (const auto status = simboard::help_or_usage_error(argc, argv, 0, 2, bench::kHelp)) return *status;
  // argc includes the program name, so 2 means that a single path was given.
  if (argc == 2) {
    std::fprintf(stderr, "bench_runtime: give both OURS.elf and LIBGCC.elf, or neither\n");
    return 2;
  }
  // The two paths come either both from the command line or both from the build's macros, never
  // one of each.
  return bench::run(argc == 3 ? argv[1] : BENCH_RUNTIME_OURS_ELF, argc == 3 ? argv[2] : BENCH_RUNTIME_LIBGCC_ELF);
}
