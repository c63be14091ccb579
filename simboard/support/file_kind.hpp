// The kind of a file as messages name it: "is a FIFO", "is a character device".
#pragma once

#include <sys/types.h>

#include <string_view>

namespace simboard {

// For a st_mode from stat(); "a regular file" for one.
std::string_view file_kind(mode_t mode);

}  // namespace simboard
