// Files written all or nothing: each regular file goes to a temporary file beside
// it, and only when every one is written are they renamed into place. An error, or
// an OutputFiles dropped before commit(), leaves no file behind.
//
// A symbolic link is followed: the file it names is written, the link stays. An
// existing target that is not a regular file is never replaced: a character device
// or a FIFO that a reader holds open is written in place by commit(), before any
// rename, so that its failure still leaves no regular file; any other kind, and a
// read-only file, is refused.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "unique_fd.hpp"

namespace simboard {

class OutputFiles {
 public:
  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  ~OutputFiles();

  // Writes `contents` to a temporary file for `target`, or opens a target that is
  // written in place. The error is one line.
  std::expected<void, std::string> stage(const std::filesystem::path& target, std::string_view contents);
  // Writes the targets written in place, then renames every staged file to its target.
  std::expected<void, std::string> commit();

 private:
  struct Staged {
    std::filesystem::path target;       // as named
    std::filesystem::path destination;  // the file written: target with links followed
    std::filesystem::path temporary;    // beside destination; empty when written in place
    UniqueFd in_place;
    std::string contents;               // kept for a target written in place
  };
  std::expected<void, std::string> stage_replacement(Staged staged, std::string_view contents, mode_t mode);
  std::expected<void, std::string> stage_in_place(Staged staged, std::string_view contents, mode_t mode);

  std::vector<Staged> staged_;
};

}  // namespace simboard
