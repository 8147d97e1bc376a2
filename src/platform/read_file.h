// Reading files that anyone may have put in the way: the path must name a regular file (links
// followed). A folder, a pipe, a socket or a device is refused at once, without waiting for a
// writer or touching a terminal, so that no reader can hang on a file of the wrong kind.
// Errors are the system's message followed by " (os error N)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/result.h"
#include "platform/unique_fd.h"

namespace varnek::platform {

class ReadableFile {
 public:
  static Result<ReadableFile> open(const std::filesystem::path& path);
  // The same, with nothing for a path that names no file.
  static Result<std::optional<ReadableFile>> open_if_present(const std::filesystem::path& path);

  // The size now; the file may grow or shrink while it is open.
  Result<std::uint64_t> size() const;
  // From offset to the end of the file as it is now, at most limit bytes.
  Result<std::string> read(std::uint64_t offset, std::size_t limit) const;
  // Exactly length bytes from offset; "failed to fill whole buffer" when the file ends first.
  Result<std::string> read_exact(std::uint64_t offset, std::size_t length) const;

 private:
  explicit ReadableFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The whole file; one of more than limit bytes fails with the system's "File too large".
Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit);
// The same, with nothing for a path that names no file.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path,
                                                        std::size_t limit);

}  // namespace varnek::platform
