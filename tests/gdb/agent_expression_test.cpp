// Agent expressions as GDB compiles breakpoint conditions, run against a small core:
// registers, big-endian memory at 0x1000, and the operations' edge cases.
#include "agent_expression.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "hex.hpp"

namespace simboard::gdb {
namespace {

class SmallCore final : public CoreView {
 public:
  // Each register has its own value, so reading the wrong one shows: r4 gives 0x104. The CPSR
  // value 0x2d3 masked with 0x1f gives 0x13, which the cpsr row compares with.
  std::uint32_t reg(int index) override { return index == kCpsrIndex ? 0x2d3 : 0x100u + static_cast<std::uint32_t>(index); }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    // The lower bound comes first, since address - kBase would wrap for a smaller address. A
    // four-byte read at 0x1008 gives 8 + 4 = 12 and fits; at 0x1009 it gives 13 and fails with out
    // untouched.
    if (address < kBase || address - kBase + out.size() > kMemory.size()) return false;
    std::copy_n(kMemory.begin() + (address - kBase), out.size(), out.begin());
    return true;
  }

 private:
  static constexpr std::uint32_t kBase = 0x1000;
  static constexpr std::array<std::uint8_t, 12> kMemory = {
      0x00, 0x00, 0x0b, 0xb8,  // 0x1000: 3000
      0xff, 0xff, 0xff, 0xfe,  // 0x1004: -2
      0x80, 0x01, 0x00, 0x00,  // 0x1008: halfword 0x8001
  };
};

// Undecodable hex and a refused expression both come back as nullopt, so a test that expects a
// refusal must pass well-formed hex, or it succeeds for the wrong reason.
std::optional<AgentExpression> parsed(std::string_view hex) {
  const auto code = decode_hex(hex);
  if (!code) return std::nullopt;
  return AgentExpression::parse(*code);
}

TEST(AgentExpression, EvaluatesWhatGdbEmitsForConditions) {
  struct Row {
    const char* what;
    // Hex, one operation to a literal. In the first row 24 pushes 0x1000, 19 loads the word there,
    // 1620 sign-extends it from 32 bits, 230bb8 pushes 3000, 13 compares and 27 ends with 1 on
    // top. Jump operands count from the first byte: in the || row r0 is 0x100, so the first test
    // falls through, then r1 equals 0x101 and jumps to 0x18, byte 24, which pushes 1.
    const char* code;
    // nullopt marks code that parses but yields no value: division by zero, unreadable memory, too
    // few operands, or a loop that evaluate must give up on, or this test would hang.
    std::optional<std::int64_t> value;
  };
  // clang-format off
  const Row kRows[] = {
    {"mcount == 3000",          "2400001000" "19" "1620" "230bb8" "13" "27", 1},
    {"int local < 0",           "2400001004" "19" "1620" "2200" "14" "27", 1},
    {"unsigned local < 0",      "2400001004" "19" "2a20" "2200" "15" "27", 0},
    {"short, sign-extended",    "2400001008" "18" "1610" "27", -32767},
    {"char, zero-extended",     "2400001004" "17" "27", 255},
    {"low byte of a word",      "2400001004" "19" "2a08" "27", 254},
    {"r4 (register local)",     "260004" "27", 0x104},
    {"cpsr mode is SVC",        "260019" "221f" "0f" "2213" "13" "27", 1},
    {"r0 == 1 || r1 == 0x101",  "260000" "2201" "13" "200018" "260001" "230101" "13" "200018" "2200" "21001a"
                                "2201" "27", 1},
    {"-7 / 2 (signed)",         "2200" "2207" "03" "2202" "05" "27", -3},
    {"-7 % 2 (signed)",         "2200" "2207" "03" "2202" "07" "27", -1},
    {"7 / 0",                   "2207" "2200" "05" "27", std::nullopt},
    {"7 % 0 (unsigned)",        "2207" "2200" "08" "27", std::nullopt},
    {"1 << 4",                  "2201" "2204" "09" "27", 16},
    {"-16 >> 2 (signed)",       "2200" "2210" "03" "2202" "0a" "27", -4},
    {"swap: 3 - 5",             "2205" "2203" "2b" "03" "27", -2},
    {"rot: a b c -> c a b",     "2201" "2202" "2203" "33" "29" "29" "27", 3},
    {"pick 1",                  "2205" "2209" "3201" "27", 5},
    {"dup, mul",                "2206" "28" "04" "27", 36},
    {"!0, ~0",                  "2200" "0e" "2200" "12" "03" "27", 2},
    {"const64 all ones",        "25ffffffffffffffff" "27", -1},
    {"read outside memory",     "2400100000" "19" "27", std::nullopt},
    {"nothing to add",          "2201" "02" "27", std::nullopt},
    {"end with an empty stack", "27", std::nullopt},
    {"a loop that never ends",  "210000", std::nullopt},
  };
  // clang-format on
  SmallCore core;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const auto expression = parsed(row.code);
    ASSERT_TRUE(expression.has_value());
    EXPECT_EQ(row.value, expression->evaluate(core));
  }
}

// These fail in parse, before anything runs. A jump must land on the first byte of an operation:
// 210002 fills bytes 0 to 2, so it targets its own last operand byte.
TEST(AgentExpression, RefusesWhatItDoesNotKnowOrCannotBe) {
  for (const char* code : {
           "2201" "01" "27",  // float
           "2201" "0c" "27",  // trace
           "2c0001" "27",     // getv: a trace state variable
           "260010" "27",     // register 16: not in the target description
           "240000",          // const32 cut short
           "210002" "27",     // goto into the middle of an operation
           "2100ff" "27",     // goto past the end
       }) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(parsed(code).has_value());
  }
}

// What an agent expression asked of its effects, as text.
class Recorder final : public AgentEffects {
 public:
  bool collect(std::uint32_t address, std::uint32_t length, bool up_to_zero) override {
    log += "collect " + std::to_string(address) + "," + std::to_string(length) + (up_to_zero ? "z" : "") + ";";
    return true;
  }
  // A fixed answer that set_variable does not change: variable 1 reads as 41, so the $hits row
  // adds 1 and logs 42.
  std::optional<std::int64_t> variable(std::uint16_t number) override { return 40 + number; }
  bool set_variable(std::uint16_t number, std::int64_t value) override {
    log += "set " + std::to_string(number) + "=" + std::to_string(value) + ";";
    return true;
  }
  bool collect_variable(std::uint16_t number) override {
    log += "tracev " + std::to_string(number) + ";";
    return true;
  }
  // The function and channel pushed last are not among the arguments, so the printf row logs only
  // 7 and 9, in the order the format uses them.
  bool print(std::string_view format, std::span<const std::uint64_t> arguments) override {
    log += "printf '" + std::string(format) + "'";
    for (std::uint64_t argument : arguments) log += " " + std::to_string(argument);
    log += ";";
    return true;
  }
  std::string log;
};

// The same bytes are refused as a condition, run as an agent expression, and give nullopt when
// evaluated without effects. run succeeds with an empty stack, as after 0c, which takes both
// address and size; 0d04 leaves its address there, so 29 drops it.
TEST(AgentExpression, RunsTheTraceOperationsOnItsEffects) {
  struct Row {
    const char* what;
    const char* code;
    const char* effects;
  };
  // clang-format off
  const Row kRows[] = {
    {"collect mcount (trace_quick)",  "2400001000" "0d04" "29" "27",             "collect 4096,4;"},
    {"trace: address and size",       "2400001004" "2208" "0c" "27",             "collect 4100,8;"},
    {"trace16",                       "2400001000" "300100" "29" "27",           "collect 4096,256;"},
    {"tracenz: a string",             "2400001008" "2264" "2f" "27",             "collect 4104,100z;"},
    {"$hits = $hits + 1",             "2c0001" "2201" "02" "2d0001" "29" "27",   "set 1=42;"},
    {"collect $hits",                 "2e0001" "27",                             "tracev 1;"},
    // dprintf "%d %d\n", 7, 9: the arguments pushed last first, then function and channel
    {"printf of two arguments",       "2209" "2207" "2200" "2200" "3402" "0007" "25642025640a00" "27",
                                      "printf '%d %d\n' 7 9;"},
  };
  // clang-format on
  SmallCore core;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const auto code = decode_hex(row.code);
    ASSERT_TRUE(code.has_value());
    EXPECT_FALSE(AgentExpression::parse(*code).has_value()) << "not a condition";
    const auto expression = AgentExpression::parse(*code, AgentExpression::Use::Agent);
    ASSERT_TRUE(expression.has_value());
    Recorder effects;
    EXPECT_TRUE(expression->run(core, effects));
    EXPECT_EQ(row.effects, effects.log);
    EXPECT_EQ(std::nullopt, expression->evaluate(core)) << "without effects it cannot be evaluated";
  }
  // The two bytes after the argument count give the format's length, its zero included: 0007
  // promises seven bytes but two follow, 0002 covers 2541, which does not end in zero, and 0000
  // leaves no room for one.
  for (const char* cut : {"3402" "0007" "2564", "3401" "0002" "2541", "3401" "0000"}) {
    SCOPED_TRACE(cut);  // a format string cut short, without its zero, or empty
    EXPECT_FALSE(AgentExpression::parse(*decode_hex(cut), AgentExpression::Use::Agent).has_value());
  }
}

}  // namespace
}  // namespace simboard::gdb
