// One core running the routines of a program one call at a time, in the program's
// byte order: the run-time support as built for the target, and libgcc's for
// comparison. Each call says how many instructions it executed (its return
// included) and how many bytes of stack it wrote.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "byte_order.hpp"
#include "core.hpp"
#include "elf_image.hpp"
#include "ram.hpp"
#include "routine_call.hpp"

namespace showcase_test {

class ProgramCore {
 public:
  struct Run {
    simboard::CallResult result;
    std::uint64_t instructions = 0;
    std::uint32_t stack_bytes = 0;
  };

  // Loaded at its link addresses, which lie between the return trap and the stack.
  static std::expected<std::unique_ptr<ProgramCore>, std::string> open(const std::filesystem::path& program);
  ProgramCore(simboard::ElfImage program, simboard::Ram ram);
  ProgramCore(const ProgramCore&) = delete;
  ProgramCore& operator=(const ProgramCore&) = delete;

  simboard::ByteOrder byte_order() const { return program_.byte_order(); }
  std::optional<std::uint32_t> address_of(std::string_view routine) const;
  // Up to four arguments in registers. A routine that does not return within a
  // bound of instructions, or stops otherwise, is an error.
  std::expected<Run, std::string> call(std::uint32_t address, std::span<const std::uint32_t> arguments);

 private:
  void open_core();

  simboard::ElfImage program_;
  simboard::Ram ram_;
  std::unique_ptr<simboard::Core> core_;
  int calls_on_core_ = 0;
};

}  // namespace showcase_test
