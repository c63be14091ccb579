// The text of an agent printf: C's conversions of the target's integers (32-bit
// int and long, 64-bit long long), characters, strings read from its memory, and
// C's escapes; what it cannot convert stays as written.
#include "agent_printf.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace simboard::gdb {
namespace {

class StringAt final : public CoreView {
 public:
  std::uint32_t reg(int) override { return 0; }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    constexpr char kText[] = "plot1";
    if (address < 0x3000 || address - 0x3000 + out.size() > sizeof kText) return false;
    std::memcpy(out.data(), kText + (address - 0x3000), out.size());
    return true;
  }
};

TEST(AgentPrintf, FormatsAsC) {
  struct Row {
    const char* format;
    std::vector<std::uint64_t> arguments;
    const char* text;
  };
  // clang-format off
  const Row kRows[] = {
    {"mcount %d\\n",          {7},                      "mcount 7\n"},
    {"%d %i",                 {0xffffffff, 0x80000000}, "-1 -2147483648"},   // int is 32 bits
    {"%u %x %X %o",           {0xffffffff, 255, 255, 8}, "4294967295 ff FF 10"},
    {"%hd %hhu",              {0x1ffff, 0x1ff},         "-1 255"},
    {"%lld %llx",             {0xfffffffffffffffe, 0x123456789}, "-2 123456789"},
    {"%5d|%-5d|%05d",         {42, 42, 42},             "   42|42   |00042"},
    {"%c%c",                  {'o', 'k'},               "ok"},
    {"%s=%.3s",               {0x3000, 0x3000},         "plot1=plo"},
    {"%s",                    {0x9000},                 ""},                 // no memory there
    {"%p",                    {0x20258},                "0x20258"},
    {"100%%\\t\\\"\\101\\\\", {},                       "100%\t\"A\\"},
    {"%f %d",                 {1, 2},                   "%f 1"},             // no floating point
    {"%d %d",                 {1},                      "1 %d"},             // an argument short
  };
  // clang-format on
  StringAt memory;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(row.text, format_agent_printf(row.format, row.arguments, memory));
  }
}

}  // namespace
}  // namespace simboard::gdb
