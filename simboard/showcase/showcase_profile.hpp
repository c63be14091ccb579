// The board running this particular image: what the board is told about it (loop
// head, halt loop, stack ranges, watchdog words, core names, monitor commands),
// read from the image's symbols and code.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "board.hpp"

namespace simboard {

ImageProfile showcase_profile(const ElfImage& image);

std::expected<std::unique_ptr<Board>, std::string> open_showcase_board(const std::filesystem::path& image,
                                                                       BoardOptions options = {});
std::expected<std::unique_ptr<Board>, std::string> create_showcase_board(ElfImage image, BoardOptions options = {});

}  // namespace simboard
