// One SSH connection for one SFTP operation: TCP to an IP address, the handshake, the host key
// checked against the one accepted before, password authentication and the SFTP channel.
#pragma once

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/net.h"
#include "srvfs/srvfs_config.h"

namespace varnek::srvfs {

// "[SFTP(status)] {wording}" for a failing SFTP status; nothing for status 0 (OK), which is no
// failure the server reported: a call that fails with it met an answer that the library found
// wrong (more data than asked for, data at another offset, a bare "OK" to a read), and the
// library's own message says what it was.
std::optional<std::string> sftp_status_text(unsigned long status);

class SshSession {
 public:
  // Connected, host key accepted, authenticated; every failure closes what was opened. A server
  // silent for io_timeout fails the step it was silent in.
  static Result<SshSession> open(const SrvFsConfig& config,
                                 const std::filesystem::path& host_keys_file,
                                 platform::Millis io_timeout);

  SshSession(SshSession&&) noexcept;
  SshSession& operator=(SshSession&&) noexcept;
  ~SshSession();

  // The SFTP channel, owned by this session; "SFTP open failed: {e}" when it cannot be opened.
  Result<LIBSSH2_SFTP*> open_sftp();
  // A call that returned code failed: its error, "[SFTP(status)] {wording}" for a failing
  // status the server sent, else "[Session(code)] {libssh2's message}". A call that timed out
  // also cuts the connection: a server that stopped answering is not waited for again, and
  // what is left to close (a file or folder handle, the channel) fails at once instead of
  // waiting out another time-out.
  std::string failure(int code);
  // The same for a call that returned no handle.
  std::string last_failure();

  struct State;

 private:
  explicit SshSession(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace varnek::srvfs
