// The text of an agent expression's printf: C's conversions of integers, characters
// and strings (read from the target's memory), and C's escapes in the format.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "debug_target.hpp"

namespace simboard::gdb {

// A conversion this cannot do (floating point, a missing argument) is written as
// it stands in the format.
std::string format_agent_printf(std::string_view format, std::span<const std::uint64_t> arguments,
                                CoreView& memory);

}  // namespace simboard::gdb
