// One ARMv4T core on Unicorn running the routines of an ElfProgram one call at a
// time, in the program's byte order, counting the instructions each call executes
// (its return included) and the deepest stack it reaches.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "elf_program.hpp"

namespace bench {

struct CallResult {
  std::uint32_t r0;
  std::uint32_t r1;
  std::uint64_t instructions;  // 0 unless measuring
  std::uint32_t stackBytes;    // 0 unless measuring
};

// Whether calls count instructions and stack (a hook on every instruction) or
// only run, several times faster.
enum class Measuring { kOn, kOff };

class TargetCpu {
  // Lets create() alone construct, through make_unique.
  class Passkey {
    friend TargetCpu;
    Passkey() = default;
  };

 public:
  static std::expected<std::unique_ptr<TargetCpu>, std::string> create(const ElfProgram& program,
                                                                      Measuring measuring = Measuring::kOn);
  TargetCpu(Passkey, ByteOrder byteOrder) : byteOrder_(byteOrder) {}
  ~TargetCpu();
  TargetCpu(const TargetCpu&) = delete;
  TargetCpu& operator=(const TargetCpu&) = delete;

  ByteOrder byteOrder() const { return byteOrder_; }
  std::expected<CallResult, std::string> call(std::uint32_t address, const std::array<std::uint32_t, 4>& args);

 private:
  static void onInstruction(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
  std::expected<void, std::string> openEngine();
  void closeEngine();

  ByteOrder byteOrder_;
  Measuring measuring_ = Measuring::kOn;
  std::uint64_t codeBegin_ = 0;
  std::uint64_t codeEnd_ = 0;
  int callsOnEngine_ = 0;
  std::vector<std::uint8_t> memory_;
  uc_engine* uc_ = nullptr;
  uc_hook hook_ = 0;
  std::uint64_t instructions_ = 0;
  std::uint32_t lowestSp_ = 0;
  bool runaway_ = false;
};

}  // namespace bench
