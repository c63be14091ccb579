// The image's DWARF as a debugger reads it, through elfutils' libdw: the entries
// of one compilation unit by name, the locations of variables, and the canonical
// frame address at a pc.
#pragma once

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace showcase_test {

// Where a variable lives for the whole of its scope.
struct Location {
  enum class Kind { Registers, Frame, Static, Other };
  Kind kind = Kind::Other;
  std::vector<unsigned> registers;  // Registers: DWARF numbers, one per piece (r0 is 0)
  std::int64_t offset = 0;          // Frame: from the frame base
  std::uint64_t address = 0;        // Static: link address
};

inline std::ostream& operator<<(std::ostream& out, Location::Kind kind) {
  constexpr const char* kNames[] = {"registers", "frame", "static", "other"};
  return out << kNames[static_cast<int>(kind)];
}

class DebugInfo {
 public:
  explicit DebugInfo(const char* path) : fd_(::open(path, O_RDONLY)), dwarf_(dwarf_begin(fd_, DWARF_C_READ)) {
    if (dwarf_ == nullptr) throw std::runtime_error(std::string("no DWARF in ") + path);
  }
  DebugInfo(const DebugInfo&) = delete;
  DebugInfo& operator=(const DebugInfo&) = delete;
  ~DebugInfo() {
    dwarf_end(dwarf_);
    ::close(fd_);
  }

  // The compilation unit whose name ends in `file`.
  Dwarf_Die unit(std::string_view file) const {
    Dwarf_CU* cu = nullptr;
    Dwarf_Die die;
    while (dwarf_get_units(dwarf_, cu, &cu, nullptr, nullptr, &die, nullptr) == 0) {
      const std::string_view name = name_of(die);
      if (name.size() >= file.size() && name.substr(name.size() - file.size()) == file) return die;
    }
    throw std::runtime_error(std::string("no unit ") + std::string(file));
  }

  static std::string_view name_of(Dwarf_Die& die) {
    const char* name = dwarf_diename(&die);
    return name ? name : "";
  }
  static std::vector<Dwarf_Die> children(Dwarf_Die& parent) {
    std::vector<Dwarf_Die> result;
    Dwarf_Die child;
    if (dwarf_child(&parent, &child) != 0) return result;
    do result.push_back(child);
    while (dwarf_siblingof(&child, &child) == 0);
    return result;
  }
  // A direct child with this tag and name.
  static std::optional<Dwarf_Die> child(Dwarf_Die& parent, int tag, std::string_view name) {
    for (Dwarf_Die& die : children(parent))
      if (dwarf_tag(&die) == tag && name_of(die) == name) return die;
    return std::nullopt;
  }
  // A variable or parameter of a routine, in nested blocks too; `block` tells
  // whether it was found inside a lexical block.
  static std::optional<Dwarf_Die> local(Dwarf_Die& routine, std::string_view name, bool* block = nullptr) {
    for (Dwarf_Die& die : children(routine)) {
      const int tag = dwarf_tag(&die);
      if ((tag == DW_TAG_variable || tag == DW_TAG_formal_parameter) && name_of(die) == name) {
        if (block) *block = dwarf_tag(&routine) == DW_TAG_lexical_block;
        return die;
      }
      if (tag == DW_TAG_lexical_block)
        if (auto found = local(die, name, block)) return found;
    }
    return std::nullopt;
  }
  static std::optional<Dwarf_Die> type_of(Dwarf_Die& die) {
    Dwarf_Attribute attr;
    Dwarf_Die type;
    if (dwarf_attr_integrate(&die, DW_AT_type, &attr) == nullptr || dwarf_formref_die(&attr, &type) == nullptr)
      return std::nullopt;
    return type;
  }
  static std::optional<std::uint64_t> unsigned_attr(Dwarf_Die& die, unsigned name) {
    Dwarf_Attribute attr;
    Dwarf_Word value;
    if (dwarf_attr(&die, name, &attr) == nullptr || dwarf_formudata(&attr, &value) != 0) return std::nullopt;
    return value;
  }
  static std::optional<std::int64_t> signed_attr(Dwarf_Die& die, unsigned name) {
    Dwarf_Attribute attr;
    Dwarf_Sword value;
    if (dwarf_attr(&die, name, &attr) == nullptr || dwarf_formsdata(&attr, &value) != 0) return std::nullopt;
    return value;
  }

  // A single location expression (valid in the whole scope) classified.
  static Location location(Dwarf_Die& variable) {
    Dwarf_Attribute attr;
    Dwarf_Op* ops = nullptr;
    std::size_t count = 0;
    if (dwarf_attr(&variable, DW_AT_location, &attr) == nullptr || dwarf_getlocation(&attr, &ops, &count) != 0 ||
        count == 0)
      return {};
    Location result;
    if (count == 1 && ops[0].atom == DW_OP_fbreg) {
      result.kind = Location::Kind::Frame;
      result.offset = static_cast<std::int64_t>(ops[0].number);
    } else if (count == 1 && ops[0].atom == DW_OP_addr) {
      result.kind = Location::Kind::Static;
      result.address = ops[0].number;
    } else {
      result.kind = Location::Kind::Registers;
      for (std::size_t i = 0; i < count; ++i) {
        const unsigned atom = ops[i].atom;
        if (atom >= DW_OP_reg0 && atom <= DW_OP_reg31)
          result.registers.push_back(atom - DW_OP_reg0);
        else if (atom == DW_OP_regx)
          result.registers.push_back(static_cast<unsigned>(ops[i].number));
        else if (atom != DW_OP_piece)
          return {};
      }
    }
    return result;
  }

  // The canonical frame address at pc as a register and an offset from it.
  struct Cfa {
    unsigned reg;
    std::int64_t offset;
  };
  std::optional<Cfa> cfa(std::uint64_t pc) const {
    Dwarf_CFI* cfi = dwarf_getcfi(dwarf_);
    Dwarf_Frame* frame = nullptr;
    if (cfi == nullptr || dwarf_cfi_addrframe(cfi, pc, &frame) != 0) return std::nullopt;
    Dwarf_Op* ops = nullptr;
    std::size_t count = 0;
    std::optional<Cfa> result;
    if (dwarf_frame_cfa(frame, &ops, &count) == 0 && count == 1) {
      if (ops[0].atom == DW_OP_bregx)
        result = Cfa{static_cast<unsigned>(ops[0].number), static_cast<std::int64_t>(ops[0].number2)};
      else if (ops[0].atom >= DW_OP_breg0 && ops[0].atom <= DW_OP_breg31)
        result = Cfa{static_cast<unsigned>(ops[0].atom - DW_OP_breg0), static_cast<std::int64_t>(ops[0].number)};
    }
    std::free(frame);
    return result;
  }

 private:
  int fd_;
  Dwarf* dwarf_;
};

}  // namespace showcase_test
