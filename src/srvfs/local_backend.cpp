#include "srvfs/local_backend.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "common/utf8.h"
#include "platform/file_info.h"
#include "platform/net.h"
#include "srvfs/log_decode.h"
#include "srvfs/names.h"
#include "srvfs/tail_window.h"
#include "srvfs/utc_time.h"

namespace varnek::srvfs {

namespace fs = std::filesystem;

namespace {

std::string path_text(const fs::path& path) {
  return utf8_lossy(path.string());
}

std::string error_text(const std::error_code& error) {
  return platform::os_error_text(error.value());
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::optional<SrvFsLogEntry> log_entry(const fs::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  if (!is_log_name(name) || utf8_lossy(name) != name) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(entry.path(), error)) return std::nullopt;
  auto info = platform::entry_info(entry.path());
  if (!info) return std::nullopt;
  SrvFsLogEntry log{std::move(name), info->size, std::nullopt};
  if (info->modified_seconds >= 0) {
    log.modified = format_utc_timestamp(static_cast<std::uint64_t>(info->modified_seconds));
  }
  return log;
}

}  // namespace

Status LocalBackend::test_connection() {
  std::error_code error;
  const fs::file_status status = fs::status(folder_, error);
  if (error) return make_error("cannot read " + path_text(folder_) + ": " + error_text(error));
  if (!fs::is_directory(status)) return make_error(path_text(folder_) + " is not a directory");
  return {};
}

Result<std::vector<SrvFsLogEntry>> LocalBackend::list_logs() {
  std::error_code error;
  fs::directory_iterator it(folder_, error);
  if (error) return make_error("read_dir failed: " + error_text(error));
  std::vector<SrvFsLogEntry> entries;
  // An entry that cannot be read ends nothing but itself; a failed step of the listing ends
  // the walk with what was found so far.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (auto entry = log_entry(*it)) entries.push_back(std::move(*entry));
  }
  sort_by_name(entries);
  return entries;
}

Result<SrvFsTailChunk> LocalBackend::tail_log(std::string_view filename, std::uint64_t offset) {
  if (auto checked = check_tail_filename(filename); !checked)
    return std::move(checked).take_error();
  if (has_drive_prefix(filename)) return make_error(invalid_filename(filename));

  const fs::path path = folder_ / fs::path(std::string(filename));
  const std::string open_failed = "open " + path_text(path) + " failed: ";
  errno = 0;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return make_error(open_failed + platform::os_error_text(errno));
  // Opening a folder succeeds here; reading it as a log would not.
  std::error_code kind_error;
  if (fs::is_directory(path, kind_error)) {
    return make_error(open_failed + platform::os_error_text(EISDIR));
  }

  errno = 0;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    return make_error("stat failed: " + platform::os_error_text(errno));
  }
  const long end = std::ftell(file.get());
  if (end < 0) return make_error("stat failed: " + platform::os_error_text(errno));
  const auto size = static_cast<std::uint64_t>(end);

  const TailWindow window = tail_window(size, offset);
  if (window.length == 0) return SrvFsTailChunk{size, size, ""};

  errno = 0;
  if (std::fseek(file.get(), static_cast<long>(window.start), SEEK_SET) != 0) {
    return make_error("seek failed: " + platform::os_error_text(errno));
  }
  std::string bytes(window.length, '\0');
  errno = 0;
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (got != bytes.size()) {
    if (std::ferror(file.get()))
      return make_error("read failed: " + platform::os_error_text(errno));
    return make_error("read failed: failed to fill whole buffer");
  }
  return SrvFsTailChunk{window.start + window.length, size, decode_window(window.start, bytes)};
}

}  // namespace varnek::srvfs
