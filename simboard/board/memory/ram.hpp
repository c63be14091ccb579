// The board's RAM: one host buffer mapped from address 0 into every core, read and
// written here in the target's big-endian byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace simboard {

inline constexpr std::uint8_t kFillPattern = 0xa5;  // what RAM holds before a load

class Ram {
 public:
  explicit Ram(std::size_t size);  // size: a multiple of 4 KiB

  std::size_t size() const { return size_; }
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }

  // True when [address, address + length) lies inside RAM.
  bool contains(std::uint64_t address, std::uint64_t length) const {
    return address <= size_ && length <= size_ - address;
  }
  std::span<std::uint8_t> bytes(std::uint32_t address, std::size_t length);
  std::span<const std::uint8_t> bytes(std::uint32_t address, std::size_t length) const;

  void fill(std::uint8_t pattern);

  std::uint8_t read8(std::uint32_t address) const;
  std::uint16_t read16(std::uint32_t address) const;
  std::uint32_t read32(std::uint32_t address) const;
  std::uint64_t read64(std::uint32_t address) const;
  void write8(std::uint32_t address, std::uint8_t value);
  void write16(std::uint32_t address, std::uint16_t value);
  void write32(std::uint32_t address, std::uint32_t value);
  void write64(std::uint32_t address, std::uint64_t value);

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::size_t size_;
  std::unique_ptr<std::uint8_t[], Free> bytes_;
};

}  // namespace simboard
