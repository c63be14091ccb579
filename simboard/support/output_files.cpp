#include "output_files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "file_kind.hpp"

namespace simboard {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them (ELOOP beyond)
constexpr mode_t kNewFileMode = 0644;
constexpr std::size_t kBufferSize = 64 * 1024;  // a file's bytes held before they are written

std::string failure(const std::filesystem::path& target, int error) {
  return fmt::format("cannot write {}: {}", target.string(), std::strerror(error));
}

std::string failure(const std::filesystem::path& target, std::string_view why) {
  return fmt::format("cannot write {}: {}", target.string(), why);
}

// Writes all of `contents` to `fd`; 0 or an errno.
int write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The path that `target` names once symbolic links of its last part are followed
// (what a rename must replace); a link may name a file that does not exist yet.
std::expected<std::filesystem::path, int> followed(std::filesystem::path path) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) return std::unexpected(ec.value());
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::unexpected(ELOOP);
}

}  // namespace

OutputFiles::~OutputFiles() {
  for (const Staged& s : staged_)
    if (!s.temporary.empty()) ::unlink(s.temporary.c_str());
}

// The kernel follows every link to a device or a FIFO (/dev/stdout's magic links
// among them); only a regular file, to be renamed over, needs its links followed here.
std::expected<OutputFiles::Id, std::string> OutputFiles::open(const std::filesystem::path& target) {
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return std::unexpected(failure(target, errno));
  if (exists && S_ISDIR(st.st_mode)) return std::unexpected(failure(target, EISDIR));
  if (exists && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
    return std::unexpected(failure(target, fmt::format("it is {}, which is not written", file_kind(st.st_mode))));
  // The write bits, not access() alone: a user with every right (root) passes it.
  if (exists && S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
    return std::unexpected(failure(target, "it is read-only"));

  const auto destination = followed(target);
  if (!destination) return std::unexpected(failure(target, destination.error()));
  if (std::ranges::any_of(staged_, [&](const Staged& s) { return s.target == target || s.destination == *destination; }))
    return std::unexpected(fmt::format("{} is named as more than one output", target.string()));
  Staged staged{.target = target, .destination = *destination};
  if (!exists) return open_replacement(std::move(staged), kNewFileMode);
  if (S_ISREG(st.st_mode)) return open_replacement(std::move(staged), st.st_mode & 07777);
  return open_in_place(std::move(staged), st.st_mode);
}

// The replacement gets the permissions of the file it replaces.
std::expected<OutputFiles::Id, std::string> OutputFiles::open_replacement(Staged staged, mode_t mode) {
  const std::filesystem::path& destination = staged.destination;
  const std::filesystem::path directory = destination.has_parent_path() ? destination.parent_path() : ".";
  std::string pattern = (directory / ("." + destination.filename().string() + ".XXXXXX")).string();
  UniqueFd fd(::mkstemp(pattern.data()));
  if (!fd) return std::unexpected(failure(staged.target, errno));
  staged.temporary = pattern;
  const std::filesystem::path target = staged.target;
  const bool changed = ::fchmod(fd.get(), mode) == 0;
  const int error = errno;
  staged.fd = std::move(fd);
  staged_.push_back(std::move(staged));  // unlinked again by the destructor
  if (!changed) return std::unexpected(failure(target, error));
  return staged_.size() - 1;
}

// Opened now, so that a FIFO nobody reads is refused before anything is written.
std::expected<OutputFiles::Id, std::string> OutputFiles::open_in_place(Staged staged, mode_t mode) {
  UniqueFd fd(::open(staged.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd && errno == ENXIO && S_ISFIFO(mode))
    return std::unexpected(failure(staged.target, "it is a FIFO with no reader"));
  if (!fd) return std::unexpected(failure(staged.target, errno));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(failure(staged.target, errno));
  staged.fd = std::move(fd);
  staged_.push_back(std::move(staged));
  return staged_.size() - 1;
}

void OutputFiles::write(Id file, std::string_view text) {
  Staged& s = staged_.at(file);
  if (!s.error.empty()) return;
  s.buffer += text;
  if (s.buffer.size() >= kBufferSize) flush(s);
}

void OutputFiles::flush(Staged& s) {
  if (s.error.empty())
    if (const int error = write_all(s.fd.get(), s.buffer); error != 0) s.error = failure(s.target, error);
  s.buffer.clear();
}

// The files written in place are finished first: their failure leaves no regular file.
std::expected<void, std::string> OutputFiles::commit() {
  std::ranges::stable_partition(staged_, [](const Staged& s) { return s.temporary.empty(); });
  for (Staged& s : staged_) {
    flush(s);
    if (s.error.empty() && !s.temporary.empty() && ::fsync(s.fd.get()) != 0) s.error = failure(s.target, errno);
    if (const int closed = s.fd.close(); s.error.empty() && closed != 0) s.error = failure(s.target, closed);
    if (!s.error.empty()) return std::unexpected(s.error);
  }
  while (!staged_.empty()) {
    const Staged& s = staged_.front();
    if (!s.temporary.empty() && ::rename(s.temporary.c_str(), s.destination.c_str()) != 0)
      return std::unexpected(failure(s.target, errno));
    staged_.erase(staged_.begin());
  }
  return {};
}

}  // namespace simboard
