// The data access an ARM instruction makes, decoded as the core does to name the
// instruction of a translation block that faulted: every addressing form the
// compiler emits, conditions, instructions that access nothing, and whether an
// access is misaligned.
#include "arm_access.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using simboard::data_access;
using simboard::DataAccess;

// The CPSR's zero flag, which the EQ condition tests.
constexpr std::uint32_t kZ = 1u << 30;

// The rows hold no register values: their addresses follow from what the test loads, 0x1000 +
// 0x100 * n for rn and 0x2000 for pc. So str r1, [fp, #-28] must begin at 0x1b00 - 0x1c = 0x1ae4.
struct Row {
  const char* what;
  std::uint32_t insn;
  std::uint32_t cpsr;
  std::optional<DataAccess> access;  // begin, length, reads, writes, alignment, multiple
};

// clang-format off
const Row kRows[] = {
  {"ldr r3, [r3]",              0xe5933000, 0, DataAccess{0x1300, 4, true, false, 4}},
  {"str r1, [fp, #-28]",        0xe50b101c, 0, DataAccess{0x1ae4, 4, false, true, 4}},
  {"ldr r0, [pc, #8]",          0xe59f0008, 0, DataAccess{0x2010, 4, true, false, 4}},
  {"ldrb r2, [r1, r0, lsl #2]", 0xe7d12100, 0, DataAccess{0x5100, 1, true, false, 1}},
  {"ldrh r3, [r2, #6]",         0xe1d230b6, 0, DataAccess{0x1206, 2, true, false, 2}},
  {"strh r3, [r2], #-6",        0xe04230b6, 0, DataAccess{0x1200, 2, false, true, 2}},
  {"ldrsb r0, [r1, -r2]",       0xe11100d2, 0, DataAccess{0xffffff00, 1, true, false, 1}},
  {"swp r0, r1, [r2]",          0xe1020091, 0, DataAccess{0x1200, 4, true, true, 4}},
  {"swpb r0, r1, [r2]",         0xe1420091, 0, DataAccess{0x1200, 1, true, true, 1}},
  {"push {fp, lr}",             0xe92d4800, 0, DataAccess{0x1cf8, 8, false, true, 4, true}},
  {"pop {fp, pc}",              0xe8bd8800, 0, DataAccess{0x1d00, 8, true, false, 4, true}},
  {"stmib r0, {r1-r3}",         0xe980000e, 0, DataAccess{0x1004, 12, false, true, 4, true}},
  {"ldmda r0, {r1, r2}",        0xe8100006, 0, DataAccess{0x0ffc, 8, true, false, 4, true}},
  {"streq r0, [r1], Z clear",   0x05810000, 0, std::nullopt},
  {"streq r0, [r1], Z set",     0x05810000, kZ, DataAccess{0x1100, 4, false, true, 4}},
  {"add r0, r1, r2",            0xe0810002, 0, std::nullopt},
  {"mul r0, r1, r2",            0xe0000291, 0, std::nullopt},
  // misaligned: an alignment fault on ARMv4T with alignment checking
  {"ldr r0, [r1, #2]",          0xe5910002, 0, DataAccess{0x1102, 4, true, false, 4}},
  {"str r0, [r1, #-3]",         0xe5010003, 0, DataAccess{0x10fd, 4, false, true, 4}},
  {"ldrh r0, [r1, #1]",         0xe1d100b1, 0, DataAccess{0x1101, 2, true, false, 2}},
  {"ldrsh r0, [r1, #3]",        0xe1d100f3, 0, DataAccess{0x1103, 2, true, false, 2}},
  {"ldrb r0, [r1, #1]: a byte", 0xe5d10001, 0, DataAccess{0x1101, 1, true, false, 1}},
  {"ldrd r4, [r1, #4]: ARMv5TE, undefined here", 0xe1c140d4, 0, DataAccess{0x1104, 8, true, false, 1}},
};
// clang-format on

TEST(ArmAccess, DecodesTheBytesEachInstructionAccesses) {
  std::array<std::uint32_t, 16> regs{};
  // A different value in each register makes a wrongly decoded base or index show up as a wrong
  // address.
  for (std::uint32_t i = 0; i < 15; ++i) regs[i] = 0x1000 + 0x100 * i;
  // The address of the instruction itself. ARM code reads pc as 8 bytes further on, which is why
  // ldr r0, [pc, #8] is expected at 0x2010.
  regs[15] = 0x2000;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const auto access = data_access(row.insn, regs, row.cpsr);
    // Ends the test on a mismatch, so past the next line both optionals hold a value and may be
    // dereferenced.
    ASSERT_EQ(row.access.has_value(), access.has_value());
    if (!access) continue;
    EXPECT_EQ(row.access->begin, access->begin);
    EXPECT_EQ(row.access->length, access->length);
    EXPECT_EQ(row.access->begin % row.access->alignment != 0, access->misaligned());
    EXPECT_EQ(row.access->reads, access->reads);
    EXPECT_EQ(row.access->writes, access->writes);
    EXPECT_EQ(row.access->alignment, access->alignment);
    EXPECT_EQ(row.access->multiple, access->multiple);
    // What may misalign is told from the encoding alone, for every register value.
    const auto wide = simboard::wide_transfer(row.insn);
    // Byte transfers, and the ldrd row with its alignment of 1, must give no wide transfer; the
    // other accesses must give one.
    ASSERT_EQ(access->alignment > 1, wide.has_value());
    if (!wide) continue;
    EXPECT_EQ(access->alignment, wide->size);
    EXPECT_EQ(access->reads, wide->load);
    // The value of a register offset is not in the encoding, so the address cannot be rebuilt from
    // base and offset alone.
    if (wide->register_offset) continue;
    const std::uint32_t address = (wide->base == 15 ? regs[15] + 8 : regs[wide->base]) + wide->offset;
    // A block transfer may begin away from its base: push {fp, lr} starts at 0x1cf8 with sp at
    // 0x1d00. Just its misalignment is compared, which a distance of whole words leaves unchanged.
    if (!access->multiple) {
      EXPECT_EQ(access->begin, address);
    }
    // The size is a power of two, so the mask gives the remainder: 0x1102 & 3 is 2, misaligned for
    // a word.
    EXPECT_EQ(access->misaligned(), (address & (wide->size - 1)) != 0);
  }
}

}  // namespace
