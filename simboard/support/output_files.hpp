// Files written all or nothing: each regular file is written, as its contents
// come, into a temporary file beside it, and only when every one is complete are
// they renamed into place. An error, or an OutputFiles dropped before commit(),
// leaves no file behind. Every target is opened before anything is written to
// any, so that a path that cannot be written is refused before the work begins.
//
// A symbolic link is followed: the file it names is written, the link stays. An
// existing target that is not a regular file is never replaced: a character device
// or a FIFO that a reader holds open is written in place as the contents come,
// and its failure still leaves no regular file, as commit() writes its last
// bytes before any rename; any other kind, and a read-only file, is refused.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "unique_fd.hpp"

namespace simboard {

class OutputFiles {
 public:
  using Id = std::size_t;  // a file opened here, in the order opened

  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  ~OutputFiles();

  // Creates the temporary file for `target`, or opens a target that is written in
  // place. The error is one line.
  std::expected<Id, std::string> open(const std::filesystem::path& target);
  // Appends to the file, through a buffer of bounded size; a failure is kept for
  // commit() to report, and the file takes no more.
  void write(Id file, std::string_view text);
  // Writes what is buffered, then renames every temporary file to its target.
  std::expected<void, std::string> commit();

 private:
  struct Staged {
    std::filesystem::path target;       // as named
    std::filesystem::path destination;  // the file written: target with links followed
    std::filesystem::path temporary;    // beside destination; empty when written in place
    UniqueFd fd;
    std::string buffer;
    std::string error;                  // the first failure, as one line
  };
  std::expected<Id, std::string> open_replacement(Staged staged, mode_t mode);
  std::expected<Id, std::string> open_in_place(Staged staged, mode_t mode);
  void flush(Staged& staged);

  std::vector<Staged> staged_;
};

}  // namespace simboard
