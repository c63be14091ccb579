// Files written all or nothing: each one goes to a temporary file beside its
// target, and only when every one is written are they renamed into place. An
// error, or an OutputFiles dropped before commit(), leaves no file behind.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace simboard {

class OutputFiles {
 public:
  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  ~OutputFiles();

  // Writes `contents` to a temporary file for `target`. The error is one line.
  std::expected<void, std::string> stage(const std::filesystem::path& target, std::string_view contents);
  // Renames every staged file to its target.
  std::expected<void, std::string> commit();

 private:
  struct Staged {
    std::filesystem::path target;
    std::filesystem::path temporary;
  };
  std::vector<Staged> staged_;
};

}  // namespace simboard
