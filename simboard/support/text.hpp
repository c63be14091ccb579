// Reading what people type: numbers as they write them, words of a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace simboard {

// A number in decimal or with a 0x prefix, within [0, max].
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max);

// The words of `text`, apart at runs of spaces.
std::vector<std::string_view> words_of(std::string_view text);

}  // namespace simboard
