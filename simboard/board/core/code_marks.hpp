// The set of code addresses where a core must look before running the instruction
// (breakpoints and the board's probes). Asked once per executed instruction, so a
// lookup is one bit test for addresses below the dense limit (RAM); the few above
// it (the board ROM) are kept in a small ordered set.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace simboard {

class CodeMarks {
 public:
  explicit CodeMarks(std::uint32_t dense_limit);

  void mark(std::uint32_t address);
  void unmark(std::uint32_t address);
  bool marked(std::uint32_t address) const {
    if (address < dense_limit_) {
      const std::uint32_t slot = address >> 1;  // ARM and Thumb instructions are halfword aligned
      return (bits_[slot >> 6] >> (slot & 63)) & 1u;
    }
    return !sparse_.empty() && sparse_.contains(address);
  }

 private:
  std::uint32_t dense_limit_;
  std::vector<std::uint64_t> bits_;
  std::set<std::uint32_t> sparse_;
};

}  // namespace simboard
