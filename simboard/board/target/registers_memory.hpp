// The debugger's view of the cores' registers and of memory, and the image's load.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "run_control.hpp"

namespace simboard {

// A stretch of the address space that holds memory; outside every region nothing
// answers.
struct MemoryRegion {
  std::string name;  // as messages name it: "RAM", "board ROM"
  std::uint32_t start = 0;
  std::uint64_t length = 0;
  bool writable = true;  // false: a debugger's writes are refused
};

class RegistersMemory {
 public:
  // The board's cores, each a debugger thread from the start, also one that waits
  // for its release (its name says so), so that thread numbers never change.
  virtual int core_count() const = 0;
  virtual std::string core_name(int core) const = 0;

  // Only while that core is stopped. A value the core cannot take is refused with
  // the reason (one line), and the register keeps its value.
  virtual std::uint32_t read_register(int core, int index) = 0;
  virtual std::expected<void, std::string> write_register(int core, int index, std::uint32_t value) = 0;

  // Memory as the image sees it (software breakpoints hidden); false when any byte
  // is outside mapped memory. Allowed while cores run.
  virtual bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) = 0;
  virtual bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) = 0;
  // The regions, in address order, that reads and writes reach.
  virtual std::vector<MemoryRegion> memory_map() const = 0;

  virtual std::uint32_t load_offset() const = 0;
  // Loads the image afresh and puts the cores at their entries, the second one held
  // until released; running cores are stopped first and their stops dropped.
  virtual void reload() = 0;

 protected:
  ~RegistersMemory() = default;
};

}  // namespace simboard
