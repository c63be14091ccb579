// Variables of the image by name, with their addresses and types, read from the
// image's DWARF through elfutils' libdw.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "elf_image.hpp"
#include "variable_type.hpp"

namespace simboard {

struct DebugVariable {
  std::string name;                // as asked for: "plot1", "func2::fstatic"
  std::uint32_t link_address = 0;  // in the image as linked; add the load address
  TypeRef type;
};

class DwarfVariables {
 public:
  static std::expected<DwarfVariables, std::string> open(const std::filesystem::path& image);
  DwarfVariables(DwarfVariables&&) noexcept;
  DwarfVariables& operator=(DwarfVariables&&) noexcept;
  ~DwarfVariables();

  // A variable with a fixed address: "name" at file scope (external or file-local),
  // "routine::name" for a routine's static (namespaces nest the same way). A
  // variable that the debugging information only declares takes its address from
  // the symbol table of `symbols`. The error is one line for the user.
  std::expected<DebugVariable, std::string> find(std::string_view qualified_name, const ElfImage& symbols);
  // The qualified names of every variable the debugging information names outside a
  // frame, each once, in the order of the information: the candidates for find.
  std::vector<std::string> names();

 private:
  struct Session;
  std::expected<DebugVariable, std::string> look_up(std::string_view qualified_name, const ElfImage& symbols);
  explicit DwarfVariables(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace simboard
