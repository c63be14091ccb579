/*
 * Owns the host buffer behind the board's memory and gives checked access to it. Each fixed-width
 * read and write goes through bytes(), which throws std::out_of_range before a byte is touched,
 * and leaves the byte order to load_be and store_be. Callers with larger blocks take the span from
 * bytes() directly.
 */
#include "ram.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "byte_order.hpp"

namespace simboard {

namespace {
constexpr std::size_t kPage = 4096;

std::string outside(std::uint32_t address, std::size_t length) {
  return fmt::format("0x{:x} bytes at 0x{:08x} lie outside RAM", length, address);
}
}  // namespace

Ram::Ram(std::size_t size) : size_(size) {
  // std::aligned_alloc wants a multiple of the alignment; 0 would pass the remainder test, so it
  // is refused separately.
  if (size == 0 || size % kPage != 0) throw std::invalid_argument("RAM size must be a multiple of 4 KiB");
  bytes_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, size)));
  if (!bytes_) throw std::bad_alloc();
  fill(kFillPattern);
}

std::span<std::uint8_t> Ram::bytes(std::uint32_t address, std::size_t length) {
  if (!contains(address, length))
    throw std::out_of_range(outside(address, length));
  // RAM starts at address 0, so the address is the buffer offset.
  return {bytes_.get() + address, length};
}

std::span<const std::uint8_t> Ram::bytes(std::uint32_t address, std::size_t length) const {
  if (!contains(address, length))
    throw std::out_of_range(outside(address, length));
  return {bytes_.get() + address, length};
}

void Ram::fill(std::uint8_t pattern) { std::fill_n(bytes_.get(), size_, pattern); }

std::uint8_t Ram::read8(std::uint32_t address) const { return bytes(address, 1)[0]; }
std::uint16_t Ram::read16(std::uint32_t address) const {
  // The span's length sets the width: bytes 12 34 read as 0x1234 on any host.
  return static_cast<std::uint16_t>(load_be(bytes(address, 2)));
}
std::uint32_t Ram::read32(std::uint32_t address) const {
  return static_cast<std::uint32_t>(load_be(bytes(address, 4)));
}
std::uint64_t Ram::read64(std::uint32_t address) const { return load_be(bytes(address, 8)); }
void Ram::write8(std::uint32_t address, std::uint8_t value) { bytes(address, 1)[0] = value; }
void Ram::write16(std::uint32_t address, std::uint16_t value) { store_be(bytes(address, 2), value); }
void Ram::write32(std::uint32_t address, std::uint32_t value) { store_be(bytes(address, 4), value); }
void Ram::write64(std::uint32_t address, std::uint64_t value) { store_be(bytes(address, 8), value); }

}  // namespace simboard
