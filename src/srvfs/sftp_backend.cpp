#include "srvfs/sftp_backend.h"

#include "common/utf8.h"
#include "srvfs/listing_limits.h"
#include "srvfs/log_decode.h"
#include "srvfs/names.h"
#include "srvfs/ssh_session.h"
#include "srvfs/tail_window.h"
#include "srvfs/utc_time.h"

namespace varnek::srvfs {

namespace {

constexpr std::size_t kNameBuffer = 4096;
constexpr unsigned long kFileTypeMask = 0xF000;
constexpr unsigned long kRegularFile = 0x8000;

struct Connected {
  SshSession ssh;
  LIBSSH2_SFTP* sftp;
};

Result<Connected> connect(const SrvFsConfig& config, const std::filesystem::path& host_keys,
                          platform::Millis io_timeout) {
  auto ssh = SshSession::open(config, host_keys, io_timeout);
  if (!ssh) return std::move(ssh).take_error();
  auto sftp = ssh->open_sftp();
  if (!sftp) return std::move(sftp).take_error();
  return Connected{std::move(ssh).value(), *sftp};
}

Result<LIBSSH2_SFTP_ATTRIBUTES> stat_path(Connected& c, const std::string& path) {
  LIBSSH2_SFTP_ATTRIBUTES attributes{};
  const int rc = libssh2_sftp_stat_ex(c.sftp, path.data(), static_cast<unsigned>(path.size()),
                                      LIBSSH2_SFTP_STAT, &attributes);
  if (rc != 0) return make_error("stat " + path + " failed: " + c.ssh.failure(rc));
  return attributes;
}

// Closes an open file or folder handle on every way out; after a time-out the session has cut
// its connection (SshSession::failure), and the close fails at once.
struct HandleCloser {
  void operator()(LIBSSH2_SFTP_HANDLE* handle) const { libssh2_sftp_close_handle(handle); }
};
using Handle = std::unique_ptr<LIBSSH2_SFTP_HANDLE, HandleCloser>;

std::optional<SrvFsLogEntry> log_entry(std::string name, const LIBSSH2_SFTP_ATTRIBUTES& a) {
  if (!(a.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) || (a.permissions & kFileTypeMask) != kRegularFile)
    return std::nullopt;
  if (!is_listed_log_name(name)) return std::nullopt;
  SrvFsLogEntry entry{std::move(name), 0, std::nullopt};
  if (a.flags & LIBSSH2_SFTP_ATTR_SIZE) entry.size = a.filesize;
  if (a.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) entry.modified = format_utc_timestamp(a.mtime);
  return entry;
}

}  // namespace

std::string sftp_folder_path(const std::string& log_dir) {
  return is_unicode_blank(log_dir) ? std::string(".") : log_dir;
}

std::string sftp_file_path(const std::string& log_dir, std::string_view filename) {
  // A blank folder is the starting folder, for the tail as for the listing.
  if (is_unicode_blank(log_dir)) return std::string(filename);
  std::string_view folder = log_dir;
  while (folder.ends_with('/')) folder.remove_suffix(1);
  while (folder.ends_with('\\')) folder.remove_suffix(1);
  if (folder.empty()) return std::string(filename);
  return std::string(folder) + "/" + std::string(filename);
}

Status SftpBackend::test_connection() {
  auto c = connect(config_, host_keys_file_, io_timeout_);
  if (!c) return std::move(c).take_error();
  if (auto stat = stat_path(*c, sftp_folder_path(config_.log_dir)); !stat) {
    return std::move(stat).take_error();
  }
  return {};
}

Result<std::vector<SrvFsLogEntry>> SftpBackend::list_logs() {
  auto c = connect(config_, host_keys_file_, io_timeout_);
  if (!c) return std::move(c).take_error();
  const std::string path = sftp_folder_path(config_.log_dir);
  const std::string failed = "readdir " + path + " failed: ";
  Handle folder(libssh2_sftp_open_ex(c->sftp, path.data(), static_cast<unsigned>(path.size()), 0, 0,
                                     LIBSSH2_SFTP_OPENDIR));
  if (!folder) return make_error(failed + c->ssh.last_failure());

  std::vector<SrvFsLogEntry> entries;
  std::string buffer(kNameBuffer, '\0');
  // Every entry the server sends counts, kept or passed over: a listing that never ends must
  // end here.
  std::size_t seen = 0;
  std::size_t name_bytes = 0;
  for (;;) {
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const int rc = libssh2_sftp_readdir_ex(folder.get(), buffer.data(), buffer.size(), nullptr, 0,
                                           &attributes);
    if (rc == LIBSSH2_ERROR_BUFFER_TOO_SMALL) {
      if (buffer.size() * 2 > kMaxListingBytes) return make_error(failed + listing_too_long());
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc < 0) return make_error(failed + c->ssh.failure(rc));
    if (rc == 0) break;
    if (++seen > kMaxListingEntries) return make_error(failed + listing_too_many_entries());
    name_bytes += static_cast<std::size_t>(rc);
    if (name_bytes > kMaxListingBytes) return make_error(failed + listing_too_long());
    std::string name(buffer.data(), static_cast<std::size_t>(rc));
    if (name == "." || name == "..") continue;
    if (auto entry = log_entry(std::move(name), attributes)) entries.push_back(std::move(*entry));
  }
  folder.reset();
  sort_by_name(entries);
  return entries;
}

Result<SrvFsTailChunk> SftpBackend::tail_log(std::string_view filename, std::uint64_t offset) {
  if (auto checked = check_tail_filename(filename); !checked)
    return std::move(checked).take_error();
  const std::string path = sftp_file_path(config_.log_dir, filename);
  auto c = connect(config_, host_keys_file_, io_timeout_);
  if (!c) return std::move(c).take_error();
  auto attributes = stat_path(*c, path);
  if (!attributes) return std::move(attributes).take_error();
  const std::uint64_t size =
      (attributes->flags & LIBSSH2_SFTP_ATTR_SIZE) ? attributes->filesize : 0;

  const TailWindow window = tail_window(size, offset);
  if (window.length == 0) return SrvFsTailChunk{size, size, ""};

  Handle file(libssh2_sftp_open_ex(c->sftp, path.data(), static_cast<unsigned>(path.size()),
                                   LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE));
  if (!file) return make_error("open " + path + " failed: " + c->ssh.last_failure());
  libssh2_sftp_seek64(file.get(), window.start);

  std::string bytes(static_cast<std::size_t>(window.length), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = libssh2_sftp_read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) return make_error("read failed: " + c->ssh.failure(static_cast<int>(n)));
    if (n == 0) return make_error("read failed: failed to fill whole buffer");
    filled += static_cast<std::size_t>(n);
  }
  file.reset();
  return SrvFsTailChunk{window.start + window.length, size, decode_window(window.start, bytes)};
}

}  // namespace varnek::srvfs
