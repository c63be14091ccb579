/*
 * Writes each output to a temporary file first and renames it to its target later. stage() creates
 * and fills the temporary, and commit() renames the staged files in order. Both work on staged_,
 * whose remaining entries the destructor unlinks.
 */
#include "output_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace simboard {

namespace {

std::string failure(const std::filesystem::path& target, int error) {
  return fmt::format("cannot write {}: {}", target.string(), std::strerror(error));
}

// Writes all of `contents` to `fd` and flushes it to the disk; 0 or an errno.
int write_all(int fd, std::string_view contents) {
  // write() may take only part of the data, so the loop drops what was written and goes on; EINTR
  // just retries.
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

OutputFiles::~OutputFiles() {
  for (const Staged& s : staged_) ::unlink(s.temporary.c_str());
}

std::expected<void, std::string> OutputFiles::stage(const std::filesystem::path& target, std::string_view contents) {
  if (std::ranges::any_of(staged_, [&](const Staged& s) { return s.target == target; }))
    return std::unexpected(fmt::format("{} is named as more than one output", target.string()));
  std::error_code ec;
  // Caught now, because the rename would otherwise fail only in commit().
  if (std::filesystem::is_directory(target, ec))
    return std::unexpected(failure(target, EISDIR));

  // The temporary shares the target's directory because rename() cannot cross file systems.
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
  std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::unexpected(failure(target, errno));
  // Recorded before writing, so the destructor removes the file if a later step fails.
  staged_.push_back({target, pattern});

  // mkstemp creates the file with mode 0600.
  int error = ::fchmod(fd, 0644) == 0 ? write_all(fd, contents) : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return std::unexpected(failure(target, error));
  return {};
}

std::expected<void, std::string> OutputFiles::commit() {
  while (!staged_.empty()) {
    const Staged& s = staged_.front();
    if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) return std::unexpected(failure(s.target, errno));
    staged_.erase(staged_.begin());
  }
  return {};
}

}  // namespace simboard
