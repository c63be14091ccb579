/*
 * Sets and clears marks on code addresses, in a bit vector below the dense limit and a set from it
 * up.
 */
#include "code_marks.hpp"

namespace simboard {

// One bit per halfword, rounded up to whole words: a limit of 0x100 needs 128 bits, so 2 words.
CodeMarks::CodeMarks(std::uint32_t dense_limit)
    : dense_limit_(dense_limit), bits_((std::uint64_t{dense_limit} / 2 + 63) / 64) {}

void CodeMarks::mark(std::uint32_t address) {
  if (address >= dense_limit_) {
    sparse_.insert(address);
    return;
  }
  const std::uint32_t slot = address >> 1;
  bits_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
}

void CodeMarks::unmark(std::uint32_t address) {
  if (address >= dense_limit_) {
    sparse_.erase(address);
    return;
  }
  const std::uint32_t slot = address >> 1;
  bits_[slot >> 6] &= ~(std::uint64_t{1} << (slot & 63));
}

}  // namespace simboard
