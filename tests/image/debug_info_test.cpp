// The debugging information of the demonstration unit as a debugger reads it:
// where register, frame and static locals live, one-byte enumerations, bit-field
// positions in big-endian bit numbering; and, on the board, that the registers it
// names for the sieve's locals hold their values.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <set>
#include <string_view>

#include "debug_info.hpp"
#include "routine_calls.hpp"
#include "routine_static_symbol.hpp"

namespace {

using namespace showcase_test;
using Kind = Location::Kind;

class DebugInfoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    info_ = std::make_unique<DebugInfo>(SHOWCASE_IMAGE);
    unit_ = info_->unit("demo/sieve.c");
  }
  static void TearDownTestSuite() { info_.reset(); }

  static Dwarf_Die routine(std::string_view name) {
    const auto die = DebugInfo::child(unit_, DW_TAG_subprogram, name);
    if (!die) throw std::runtime_error(fmt::format("no routine {}", name));
    return *die;
  }
  static Location location(std::string_view routine_name, std::string_view variable) {
    Dwarf_Die r = routine(routine_name);
    auto die = DebugInfo::local(r, variable);
    if (!die) throw std::runtime_error(fmt::format("no {} in {}", variable, routine_name));
    return DebugInfo::location(*die);
  }
  static Dwarf_Die named_type(int tag, std::string_view name) {
    const auto die = DebugInfo::child(unit_, tag, name);
    if (!die) throw std::runtime_error(fmt::format("no type {}", name));
    return *die;
  }

  static inline std::unique_ptr<DebugInfo> info_;
  static inline Dwarf_Die unit_;
};

struct LocalRow {
  const char* routine;
  const char* variable;
  Kind kind;
};

// Plan: every register local (the sieve's three, each regvar, func9's two, func10's
// sum) against the automatic locals beside them; statics at fixed addresses; the
// frame locals a debugger changes in main, func13 and the others.
constexpr LocalRow kLocals[] = {
    {"sieve", "i", Kind::Registers},
    {"sieve", "prime", Kind::Registers},
    {"sieve", "k", Kind::Registers},
    {"sieve", "count", Kind::Frame},
    {"func2", "regvar", Kind::Registers},
    {"func2", "autovar", Kind::Frame},
    {"func2", "fstatic", Kind::Static},
    {"func2", "fstatic2", Kind::Static},
    {"func2a", "regvar", Kind::Registers},
    {"func2a", "autovar", Kind::Frame},
    {"func2b", "regvar", Kind::Registers},
    {"func2b", "autovar", Kind::Frame},
    {"func2c", "regvar", Kind::Registers},  // a double: two registers
    {"func2c", "autovar", Kind::Frame},
    {"func2d", "regvar", Kind::Registers},
    {"func2d", "autovar", Kind::Frame},
    {"func9", "reg1", Kind::Registers},
    {"func9", "reg2", Kind::Registers},
    {"func9", "auto1", Kind::Frame},
    {"func9", "auto2", Kind::Frame},
    {"func9", "stat1", Kind::Static},
    {"func9", "stat2", Kind::Static},
    {"func10", "v17", Kind::Registers},
    {"func1", "intptr", Kind::Frame},
    {"main", "j", Kind::Frame},
    {"main", "inc", Kind::Frame},
    {"main", "sign", Kind::Frame},
    {"main", "p", Kind::Frame},
    {"func13", "a", Kind::Frame},
    {"func13", "b", Kind::Frame},
    {"func13", "f", Kind::Frame},
    {"init_linked_list", "i", Kind::Frame},
    {"init_linked_list", "last", Kind::Frame},
    {"encode", "i", Kind::Frame},
    {"encode", "c", Kind::Frame},
    {"int_sin", "x", Kind::Frame},
    {"int_sin", "sign", Kind::Frame},
    {"func_sin", "x", Kind::Frame},
    {"test_cond_instr", "result", Kind::Frame},
    {"func26", "x1", Kind::Static},
};

TEST_F(DebugInfoTest, WhereLocalsLive) {
  for (const LocalRow& row : kLocals) {
    SCOPED_TRACE(fmt::format("{}::{}", row.routine, row.variable));
    const Location where = location(row.routine, row.variable);
    EXPECT_EQ(row.kind, where.kind);
    const std::size_t pieces = std::string_view(row.routine) == "func2c" ? 2 : 1;
    EXPECT_TRUE(where.kind != Kind::Registers || where.registers.size() == pieces);
  }
}

TEST_F(DebugInfoTest, SieveRegisterLocalsHaveARegisterEach) {
  const std::set<unsigned> registers = {location("sieve", "i").registers.at(0), location("sieve", "prime").registers.at(0),
                                        location("sieve", "k").registers.at(0)};
  EXPECT_EQ(3u, registers.size());
}

// The eighteen register locals of func10: the counters i and v1 to v16 in one
// register, the sum v17 in another.
TEST_F(DebugInfoTest, Func10CountersShareOneRegister) {
  const Location i = location("func10", "i");
  ASSERT_EQ(1u, i.registers.size());
  for (int n = 1; n <= 16; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(i.registers, location("func10", fmt::format("v{}", n)).registers);
  }
  const Location sum = location("func10", "v17");
  ASSERT_EQ(1u, sum.registers.size());
  EXPECT_NE(i.registers, sum.registers);
}

TEST_F(DebugInfoTest, Func9NestedBlockHoldsItsOwnLocals) {
  Dwarf_Die func9 = routine("func9");
  for (const char* name : {"stat2", "reg2", "auto2"}) {
    SCOPED_TRACE(name);
    bool in_block = false;
    ASSERT_TRUE(DebugInfo::local(func9, name, &in_block).has_value());
    EXPECT_TRUE(in_block);
    EXPECT_FALSE(DebugInfo::child(func9, DW_TAG_variable, name).has_value());
  }
  EXPECT_TRUE(DebugInfo::child(func9, DW_TAG_variable, "reg1").has_value());
}

// The symbol table names each routine's static plainly, with no more than the
// compiler's numeric suffix, at the address its DWARF location gives.
TEST_F(DebugInfoTest, StaticLocalsAreAtTheirSymbolsAddresses) {
  const auto image = simboard::ElfImage::read(SHOWCASE_IMAGE);
  ASSERT_TRUE(image.has_value()) << image.error();
  struct Static {
    const char* routine;
    const char* variable;
  };
  constexpr Static kStatics[] = {{"func2", "fstatic"}, {"func2", "fstatic2"},  {"func9", "stat1"},
                                 {"func9", "stat2"},   {"func26", "x1"},       {"init_linked_list", "text"},
                                 {"background", "bcnt1"}, {"background", "bcnt2"}};
  for (const Static& row : kStatics) {
    SCOPED_TRACE(row.variable);
    const auto symbol = routine_static_symbol(*image, row.variable);
    ASSERT_TRUE(symbol.has_value());
    EXPECT_EQ(symbol->value, location(row.routine, row.variable).address);
  }
}

TEST_F(DebugInfoTest, MainCarriesTheLabelStart) {
  Dwarf_Die main = routine("main");
  EXPECT_TRUE(DebugInfo::child(main, DW_TAG_label, "start").has_value());
}

TEST_F(DebugInfoTest, EnumerationsAreOneByte) {
  struct Enumerator {
    const char* name;
    std::int64_t value;
  };
  constexpr Enumerator kEnumtyp[] = {{"enum1", 0}, {"enum2", 1}, {"enum4", 4}, {"enum7", 7}, {"enum8", 8}, {"enumx", -1}};
  Dwarf_Die enumtyp = named_type(DW_TAG_enumeration_type, "enumtyp");
  EXPECT_EQ(1, dwarf_bytesize(&enumtyp));
  EXPECT_EQ(DW_ATE_signed, DebugInfo::unsigned_attr(enumtyp, DW_AT_encoding));
  const auto enumerators = DebugInfo::children(enumtyp);
  ASSERT_EQ(std::size(kEnumtyp), enumerators.size());
  for (std::size_t i = 0; i < enumerators.size(); ++i) {
    Dwarf_Die e = enumerators[i];
    SCOPED_TRACE(kEnumtyp[i].name);
    EXPECT_EQ(kEnumtyp[i].name, DebugInfo::name_of(e));
    EXPECT_EQ(kEnumtyp[i].value, DebugInfo::signed_attr(e, DW_AT_const_value));
  }
  Dwarf_Die enumvar = *DebugInfo::child(unit_, DW_TAG_variable, "enumvar");
  Dwarf_Die type = *DebugInfo::type_of(enumvar);
  EXPECT_EQ(dwarf_dieoffset(&enumtyp), dwarf_dieoffset(&type));

  // The unnamed enumeration of FALSE and TRUE: one unsigned byte.
  for (Dwarf_Die& die : DebugInfo::children(unit_)) {
    if (dwarf_tag(&die) != DW_TAG_enumeration_type || !DebugInfo::child(die, DW_TAG_enumerator, "TRUE")) continue;
    EXPECT_EQ(1, dwarf_bytesize(&die));
    EXPECT_EQ(DW_ATE_unsigned, DebugInfo::unsigned_attr(die, DW_AT_encoding));
    return;
  }
  ADD_FAILURE() << "no enumeration with TRUE";
}

struct MemberRow {
  const char* record;
  const char* member;
  std::uint64_t bit_offset;  // from the record's first bit, the top bit of its first byte
  std::uint64_t bit_size;    // 0 for a whole member
};

// Plan: every member of bfield (fields that start a new word, share one with a
// whole member, or start at a byte inside it), and the bit-field word of struct1
// and union1 after their four words and (union1) the nested union.
constexpr MemberRow kMembers[] = {
    {"bfield", "a", 0, 1},
    {"bfield", "b", 1, 2},
    {"bfield", "c", 3, 3},
    {"bfield", "d", 6, 7},
    {"bfield", "e", 13, 8},
    {"bfield", "f", 32, 15},
    {"bfield", "g", 47, 1},
    {"bfield", "h", 48, 15},
    {"bfield", "i", 63, 1},
    {"bfield", "j", 64, 16},
    {"bfield", "k", 80, 1},
    {"bfield", "l", 81, 2},
    {"bfield", "m", 96, 16},
    {"bfield", "n", 128, 0},
    {"bfield", "o", 160, 0},
    {"bfield", "p", 168, 15},
    {"bfield", "q", 184, 6},
    {"bfield", "r", 190, 1},
    {"struct1", "field1", 128, 2},
    {"struct1", "field2", 130, 3},
    {"union1", "uval", 128, 0},
    {"union1", "field1", 160, 2},
    {"union1", "field2", 162, 3},
};

TEST_F(DebugInfoTest, BitFieldPositions) {
  for (const MemberRow& row : kMembers) {
    SCOPED_TRACE(fmt::format("{}.{}", row.record, row.member));
    Dwarf_Die record = named_type(DW_TAG_structure_type, row.record);
    auto member = DebugInfo::child(record, DW_TAG_member, row.member);
    ASSERT_TRUE(member.has_value());
    if (row.bit_size == 0) {
      EXPECT_FALSE(DebugInfo::unsigned_attr(*member, DW_AT_bit_size).has_value());
      EXPECT_EQ(row.bit_offset / 8, DebugInfo::unsigned_attr(*member, DW_AT_data_member_location));
    } else {
      EXPECT_EQ(row.bit_size, DebugInfo::unsigned_attr(*member, DW_AT_bit_size));
      EXPECT_EQ(row.bit_offset, DebugInfo::unsigned_attr(*member, DW_AT_data_bit_offset));
    }
  }
  struct Size {
    const char* record;
    int bytes;
  };
  constexpr Size kSizes[] = {{"bfield", 24}, {"struct1", 20}, {"union1", 24}};
  for (const Size& row : kSizes) {
    Dwarf_Die record = named_type(DW_TAG_structure_type, row.record);
    EXPECT_EQ(row.bytes, dwarf_bytesize(&record)) << row.record;
  }
}

// Stopped at each store into the sieve's last entry, the registers the debugging
// information names hold i, prime = 2i + 3 and k, and the frame slot of count the
// primes counted so far.
TEST_F(DebugInfoTest, SieveLocalsHoldTheLoopStateOnTheBoard) {
  struct Store {
    std::int32_t i, prime, k, count;
  };
  // Entry 18 (39) is raised at i = 18, then struck by 3 (i = 0) and by 13 (i = 5).
  constexpr Store kStores[] = {{0, 3, 18, 0}, {5, 13, 18, 4}};
  auto board = open_board(kRoutineLoad);
  simboard::Board& b = *board;
  ASSERT_EQ(simboard::StopKind::Limit, b.run_to("sieve").stop.kind);
  const std::uint32_t last_flag = b.address_of("flags") + 18;
  ASSERT_EQ(simboard::StopKind::Watchpoint, run_to_access(b, last_flag, 1, simboard::WatchKind::Write).kind);
  const unsigned i = location("sieve", "i").registers.at(0);
  const unsigned prime = location("sieve", "prime").registers.at(0);
  const unsigned k = location("sieve", "k").registers.at(0);
  const Location count = location("sieve", "count");
  EXPECT_EQ(18u, b.core(0).reg(static_cast<int>(i)));
  for (const Store& store : kStores) {
    SCOPED_TRACE(store.i);
    ASSERT_EQ(simboard::StopKind::Watchpoint, run_to_access(b, last_flag, 1, simboard::WatchKind::Write).kind);
    EXPECT_EQ(0, b.ram().read8(last_flag));
    EXPECT_EQ(word(store.i), b.core(0).reg(static_cast<int>(i)));
    EXPECT_EQ(word(store.prime), b.core(0).reg(static_cast<int>(prime)));
    EXPECT_EQ(word(store.k), b.core(0).reg(static_cast<int>(k)));
    const std::uint32_t pc = b.core(0).reg(15) - b.options().load_address;
    const auto cfa = info_->cfa(pc);
    ASSERT_TRUE(cfa.has_value());
    const auto frame_base = b.core(0).reg(static_cast<int>(cfa->reg)) + static_cast<std::uint32_t>(cfa->offset);
    EXPECT_EQ(word(store.count), b.ram().read32(frame_base + static_cast<std::uint32_t>(count.offset)));
  }
}

}  // namespace
