// A statically linked 32-bit ARM ELF executable of either byte order: its loadable
// segments and its symbol addresses, read with libelf.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bench {

enum class ByteOrder { kLittle, kBig };

struct Segment {
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
  bool executable;
};

class ElfProgram {
 public:
  static std::expected<ElfProgram, std::string> read(const std::filesystem::path& path);

  ByteOrder byteOrder() const { return byteOrder_; }
  const std::vector<Segment>& segments() const { return segments_; }
  std::optional<std::uint32_t> symbol(std::string_view name) const;

 private:
  ByteOrder byteOrder_ = ByteOrder::kLittle;
  std::vector<Segment> segments_;
  std::unordered_map<std::string, std::uint32_t> symbols_;
};

}  // namespace bench
