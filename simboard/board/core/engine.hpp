// Opens the Unicorn engine of one core: an ARMv4T (Unicorn's TI925T model, which
// refuses the instructions of later architectures) in big-endian ARM state (or
// little-endian, for a program of another target) with 1 KiB pages, the board's
// regions of host memory mapped into it.
//
// Unicorn 2.0.1 sends every store to RAM through a costly check for self-modifying
// code; only I/O regions skip it. So the pages that hold nothing but data are
// mapped as I/O whose callbacks read and write the same host bytes (the loop runs
// about 1.4 times as fast); code cannot run from them. Small pages let the data
// pages start just after the image's code.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "byte_order.hpp"

namespace simboard {

inline constexpr std::uint32_t kPageSize = 1024;

// A region of host memory mapped into the core: RAM, or the board ROM.
struct MappedRegion {
  std::uint32_t base;  // both a multiple of kPageSize
  std::uint8_t* bytes;
  std::size_t size;
  std::uint32_t permissions;  // UC_PROT_*; a data-only region is readable and writable
  bool data_only = false;     // mapped as I/O over the same bytes: never executed
};

// Told of each load from and store to a data-only region just before it is made,
// on the core's thread, with the registers (all but the pc) as they were before the
// accessing instruction.
struct AccessObserver {
  void (*before_access)(void* context, std::uint32_t address, unsigned size, bool write) = nullptr;
  void* context = nullptr;
};

class Engine {
 public:
  Engine() = default;
  uc_engine* get() const { return uc_.get(); }

 private:
  friend std::expected<Engine, std::string> open_engine(std::span<const MappedRegion>, AccessObserver, ByteOrder);
  struct Closer {
    void operator()(uc_engine* uc) const { uc_close(uc); }
  };
  struct DataRegion {
    std::uint8_t* bytes;
    AccessObserver observer;
    std::uint32_t base;
  };
  std::expected<void, std::string> map_data_region(const MappedRegion& r);
  AccessObserver observer_;
  std::vector<std::unique_ptr<DataRegion>> data_regions_;  // the callbacks' contexts, freed after the engine
  std::unique_ptr<uc_engine, Closer> uc_;

  static std::uint64_t read_data(uc_engine*, std::uint64_t offset, unsigned size, void* region);
  static void write_data(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* region);
};

std::expected<Engine, std::string> open_engine(std::span<const MappedRegion> regions, AccessObserver observer = {},
                                               ByteOrder order = ByteOrder::Big);

}  // namespace simboard
