#include "platform/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "platform/os_error.h"

namespace varnek::platform {

namespace {

// The error a reader of a seekable byte stream meets on a file of another kind.
int error_for_kind(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return ESPIPE;
  return ENODEV;
}

// A descriptor of a regular file, or the negated error number.
int open_regular(const std::filesystem::path& path) {
  // Non-blocking, so that opening a pipe does not wait for a writer; no controlling terminal
  // is taken from a device.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return -errno;
  struct stat info {};
  if (::fstat(fd.fd(), &info) != 0) return -errno;
  if (!S_ISREG(info.st_mode)) return -error_for_kind(info.st_mode);
  return fd.release();
}

Error os_error(int error_number) {
  return make_error(os_error_text(error_number));
}

}  // namespace

Result<ReadableFile> ReadableFile::open(const std::filesystem::path& path) {
  Result<std::optional<ReadableFile>> file = open_if_present(path);
  if (!file) return std::move(file).take_error();
  if (!*file) return os_error(ENOENT);
  return std::move(**file);
}

Result<std::optional<ReadableFile>> ReadableFile::open_if_present(
    const std::filesystem::path& path) {
  const int fd = open_regular(path);
  if (fd == -ENOENT) return std::optional<ReadableFile>();
  if (fd < 0) return os_error(-fd);
  return std::optional<ReadableFile>(ReadableFile(UniqueFd(fd)));
}

Result<std::uint64_t> ReadableFile::size() const {
  struct stat info {};
  if (::fstat(fd_.fd(), &info) != 0) return os_error(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

Result<std::string> ReadableFile::read(std::uint64_t offset, std::size_t limit) const {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return os_error(EINVAL);
  }
  std::string bytes;
  // Files whose size the system does not know (those under /proc) report 0: read in steps.
  constexpr std::size_t kStep = 64 * 1024;
  while (bytes.size() < limit) {
    const std::size_t have = bytes.size();
    const std::size_t want = std::min(kStep, limit - have);
    bytes.resize(have + want);
    const ssize_t got =
        ::pread(fd_.fd(), bytes.data() + have, want, static_cast<off_t>(offset + have));
    if (got < 0) {
      if (errno == EINTR) {
        bytes.resize(have);
        continue;
      }
      return os_error(errno);
    }
    bytes.resize(have + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  return bytes;
}

Result<std::string> ReadableFile::read_exact(std::uint64_t offset, std::size_t length) const {
  Result<std::string> bytes = read(offset, length);
  if (bytes && bytes->size() < length) return make_error("failed to fill whole buffer");
  return bytes;
}

Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  Result<std::optional<std::string>> present = read_file_if_present(path, limit);
  if (!present) return std::move(present).take_error();
  if (!*present) return os_error(ENOENT);
  return std::move(**present);
}

Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path,
                                                        std::size_t limit) {
  Result<std::optional<ReadableFile>> file = ReadableFile::open_if_present(path);
  if (!file) return std::move(file).take_error();
  if (!*file) return std::optional<std::string>();
  // One byte more than allowed tells a file at the limit from a larger one.
  const std::size_t probe = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
  Result<std::string> bytes = (*file)->read(0, probe);
  if (!bytes) return std::move(bytes).take_error();
  if (bytes->size() > limit) return os_error(EFBIG);
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace varnek::platform
