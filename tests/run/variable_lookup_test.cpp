// Variables of the real image found by name in its DWARF: scopes, addresses
// (against the ELF symbol table), type names, and the errors a user gets.
#include <gtest/gtest.h>

#include "dwarf_variables.hpp"
#include "elf_image.hpp"
#include "routine_static_symbol.hpp"
#include "showcase_board.hpp"

namespace {

using simboard::DwarfVariables;
using simboard::ElfImage;

struct Image {
  ElfImage symbols;
  DwarfVariables dwarf;
};

Image open_image() {
  auto symbols = ElfImage::read(showcase_test::kImagePath);
  if (!symbols) throw std::runtime_error(symbols.error());
  auto dwarf = DwarfVariables::open(showcase_test::kImagePath);
  if (!dwarf) throw std::runtime_error(dwarf.error());
  return {std::move(*symbols), std::move(*dwarf)};
}

struct LookupRow {
  const char* name;
  const char* symbol;  // the same storage in the ELF symbol table
  const char* type;
};

// Plan: external and file-local variables at file scope, routine statics (of
// both cores' routines, their symbols numbered by the compiler), a variable that
// the unit only declares, and type names with pointers, arrays, qualifiers,
// typedefs, records and routine pointers, spelled as C spells them.
constexpr LookupRow kFound[] = {
    {"plot1", "plot1", "short int"},
    {"sinewave", "sinewave", "short int [630]"},
    {"mcount", "mcount", "int"},
    {"func2::fstatic", "fstatic", "int"},
    {"background::bcnt1", "bcnt1", "long int"},
    {"func26::x1", "x1", "char [11]"},
    {"init_linked_list::text", "text", "const char *[7]"},
    {"watchdogTrigger", "watchdogTrigger", "void (*)(void)"},  // storage in the start-up
    {"cstr1", "cstr1", "const char [17]"},
    {"vppppulong", "vppppulong", "long unsigned int ****"},
    {"funcptr", "funcptr", "int (*)(void)"},
    {"vtriplearray", "vtriplearray", "char [2][3][4]"},
    {"ast", "ast", "strtype1"},
    {"vbfield", "vbfield", "struct bfield"},
    {"enumvar", "enumvar", "enum enumtyp"},
    {"datas", "datas", "union {...}"},
};

TEST(VariableLookupTest, FindsVariablesInEveryScope) {
  auto [symbols, dwarf] = open_image();
  for (const LookupRow& row : kFound) {
    SCOPED_TRACE(row.name);
    const auto variable = dwarf.find(row.name, symbols);
    ASSERT_TRUE(variable) << variable.error();
    const bool routine_static = std::string_view(row.name).contains("::");
    const auto symbol = routine_static ? showcase_test::routine_static_symbol(symbols, row.symbol)
                                       : symbols.symbol(row.symbol);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->value, variable->link_address);
    EXPECT_EQ(row.type, variable->type->name);
    EXPECT_EQ(row.name, variable->name);
  }
}

struct ErrorRow {
  const char* name;
  const char* error;
};

constexpr ErrorRow kNotFound[] = {
    {"nosuch", "no variable 'nosuch' in the image"},
    {"func2::nosuch", "no variable 'func2::nosuch' in the image"},
    {"nosuch::fstatic", "no variable 'nosuch::fstatic' in the image"},
    {"fstatic", "no variable 'fstatic' in the image"},  // a routine's static needs its routine
    {"main::j", "'main::j' has no fixed address (a local in a frame or a register)"},
    {"func2::", "'func2::' is not a variable name"},
    {"::plot1", "'::plot1' is not a variable name"},
};

TEST(VariableLookupTest, ExplainsWhatItCannotFind) {
  auto [symbols, dwarf] = open_image();
  for (const ErrorRow& row : kNotFound) {
    SCOPED_TRACE(row.name);
    const auto variable = dwarf.find(row.name, symbols);
    ASSERT_FALSE(variable);
    EXPECT_EQ(row.error, variable.error());
  }
}

TEST(VariableLookupTest, ReportsImagesItCannotRead) {
  const auto missing = DwarfVariables::open("/nonexistent/sieve.elf");
  ASSERT_FALSE(missing);
  EXPECT_EQ("/nonexistent/sieve.elf: No such file or directory", missing.error());

  const auto stripped = DwarfVariables::open("/bin/sh");  // Debian ships its programs stripped
  ASSERT_FALSE(stripped);
  EXPECT_TRUE(stripped.error().starts_with("/bin/sh: no debugging information")) << stripped.error();
}

}  // namespace
