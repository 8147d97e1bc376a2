#include "srvfs/local_backend.h"

#include <system_error>

#include "common/utf8.h"
#include "platform/file_info.h"
#include "platform/os_error.h"
#include "platform/read_file.h"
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

// The file system reads a path up to its first NUL: the answer would be about another folder.
constexpr const char* kNulInPath = "the path contains a NUL character";

bool has_nul(const fs::path& path) {
  return path.native().find('\0') != fs::path::string_type::npos;
}

std::optional<SrvFsLogEntry> log_entry(const fs::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  if (!is_listed_log_name(name)) return std::nullopt;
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
  if (has_nul(folder_)) return make_error("cannot read " + path_text(folder_) + ": " + kNulInPath);
  std::error_code error;
  const fs::file_status status = fs::status(folder_, error);
  if (error) return make_error("cannot read " + path_text(folder_) + ": " + error_text(error));
  if (!fs::is_directory(status)) return make_error(path_text(folder_) + " is not a directory");
  return {};
}

Result<std::vector<SrvFsLogEntry>> LocalBackend::list_logs() {
  if (has_nul(folder_)) return make_error(std::string("read_dir failed: ") + kNulInPath);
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
  if (has_nul(path)) return make_error(open_failed + kNulInPath);
  // Refused at once when it is not a regular file: a pipe of that name must not hold the worker.
  Result<platform::ReadableFile> file = platform::ReadableFile::open(path);
  if (!file) {
    // The system's word for a pipe or a device met by a reader ("Illegal seek", "No such
    // device") says nothing of what is wrong with the file.
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
      return make_error(open_failed + "not a regular file");
    }
    return make_error(open_failed + file.error());
  }

  Result<std::uint64_t> size = file->size();
  if (!size) return make_error("stat failed: " + size.error());

  const TailWindow window = tail_window(*size, offset);
  if (window.length == 0) return SrvFsTailChunk{*size, *size, ""};

  Result<std::string> bytes =
      file->read_exact(window.start, static_cast<std::size_t>(window.length));
  if (!bytes) return make_error("read failed: " + bytes.error());
  return SrvFsTailChunk{window.start + window.length, *size, decode_window(window.start, *bytes)};
}

}  // namespace varnek::srvfs
