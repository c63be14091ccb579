// What replay needs of the machine it replays: its state besides memory, the
// memory a checkpoint keeps, and its cores to run forward again.
#pragma once

#include <cstdint>
#include <span>

#include "cores.hpp"
#include "history.hpp"

namespace simboard {

struct KeptMemory {
  std::uint32_t base = 0;
  std::span<std::uint8_t> bytes;
};

class Replayable {
 public:
  // With every core stopped or waiting for its turn.
  virtual BoardSnapshot snapshot() const = 0;
  virtual void restore(const BoardSnapshot& snapshot) = 0;
  virtual KeptMemory kept_memory() = 0;
  virtual Cores& cores() = 0;
  // Lets the held secondary go as the primary does at its present instant.
  virtual void release_secondary() = 0;

 protected:
  ~Replayable() = default;
};

}  // namespace simboard
