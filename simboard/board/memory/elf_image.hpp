// A 32-bit ARM ELF executable as the board loads it: its loadable segments and its
// symbol table, in either byte order (the board runs big-endian ones). Every field
// is checked against the file's size.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "byte_order.hpp"

namespace simboard {

struct Segment {
  std::uint32_t vaddr = 0;
  std::uint32_t memsz = 0;
  std::vector<std::uint8_t> bytes;  // the file's part; memsz beyond it takes memory only
};

struct Symbol {
  std::uint32_t value = 0;
  std::uint32_t size = 0;
  std::uint8_t type = 0;  // STT_*
  bool global = false;
};

// The largest file read() takes: the board's 16 MiB of RAM for what it loads, plus
// 64 MiB for debugging information and symbols (the showcase's are 0.1 MiB, about
// six times its loadable bytes at -O0 -g3).
inline constexpr std::uint64_t kMaxImageFileSize = 80ull << 20;

class ElfImage {
 public:
  // A file in another byte order than `expected` is refused; nullopt takes either.
  static std::expected<ElfImage, std::string> parse(std::span<const std::uint8_t> file,
                                                    std::optional<ByteOrder> expected = ByteOrder::Big);
  // Only a regular file of at most kMaxImageFileSize bytes; never waits on a FIFO
  // or a device.
  static std::expected<ElfImage, std::string> read(const std::filesystem::path& path,
                                                   std::optional<ByteOrder> expected = ByteOrder::Big);

  ByteOrder byte_order() const { return order_; }
  std::uint32_t entry() const { return entry_; }
  const std::vector<Segment>& segments() const { return segments_; }
  // One past the highest address any loadable segment occupies.
  std::uint32_t end() const;
  std::optional<Symbol> symbol(std::string_view name) const;
  const std::unordered_map<std::string, Symbol>& symbols() const { return symbols_; }

 private:
  ByteOrder order_ = ByteOrder::Big;
  std::uint32_t entry_ = 0;
  std::vector<Segment> segments_;
  std::unordered_map<std::string, Symbol> symbols_;
};

}  // namespace simboard
