#include "srvfs/ftp_backend.h"

#include <chrono>

#include "common/utf8.h"
#include "srvfs/ftp_parse.h"
#include "srvfs/log_decode.h"
#include "srvfs/names.h"
#include "srvfs/tail_window.h"
#include "srvfs/utc_time.h"

namespace varnek::srvfs {

namespace {

constexpr platform::Millis kConnectTimeout = std::chrono::seconds(10);

Error step_failed(std::string_view step, const std::string& error) {
  return make_error(std::string(step) + error);
}

// Closes the session politely once the operation has succeeded; what QUIT answers is of no
// interest any more. A session out of step is only closed: its server was silent for a whole
// time-out already, and the reply read would be an earlier command's.
void quit(FtpClient& client) {
  if (client.in_step()) (void)client.command("QUIT", {221});
}

// A name that can travel in a command: a line break would end the command early and let the
// rest of the name be a command of its own.
bool fits_a_command(std::string_view name) {
  return name.find_first_of("\r\n") == std::string_view::npos;
}

bool is_listed(std::string_view name) {
  return is_listed_log_name(name) && fits_a_command(name);
}

// SIZE and MDTM of one name of the name-list fallback; failures only leave the fields empty.
// A reply that did not come in time may still come, as the answer to the next command: once the
// session is out of step nothing more is asked on it.
SrvFsLogEntry describe(FtpClient& client, std::string name) {
  SrvFsLogEntry entry{std::move(name), 0, std::nullopt};
  if (!client.in_step()) return entry;
  if (auto size = client.command("SIZE " + entry.name, {213})) {
    entry.size = parse_size_reply(size->last_line()).value_or(0);
  }
  if (!client.in_step()) return entry;
  if (auto mdtm = client.command("MDTM " + entry.name, {213})) {
    std::string text;
    for (const std::string& line : mdtm->lines) text += line + "\n";
    entry.modified = parse_mdtm_reply(text);
  }
  return entry;
}

Result<std::vector<SrvFsLogEntry>> machine_listing(FtpClient& client) {
  auto transfer = client.begin_transfer("MLSD");
  if (!transfer) return std::move(transfer).take_error();
  auto lines = transfer->read_lines();
  if (!lines && transfer->broken()) return std::move(lines).take_error();
  auto closing = client.end_transfer(std::move(transfer).value());
  if (!lines) return std::move(lines).take_error();
  if (!closing) return std::move(closing).take_error();
  if (closing->code != 226 && closing->code != 250) return make_error(invalid_response(*closing));
  std::vector<SrvFsLogEntry> entries;
  for (const std::string& line : *lines) {
    auto entry = parse_mlsd_line(line);
    if (!entry || entry->type != MlsdEntry::Type::File || !is_listed(entry->name)) continue;
    entries.push_back(
        {std::move(entry->name), entry->size, format_utc_timestamp(entry->modified_seconds)});
  }
  return entries;
}

// The entries of the name list; its errors without their step's prefix.
Result<std::vector<SrvFsLogEntry>> name_listing(FtpClient& client) {
  auto transfer = client.begin_transfer("NLST");
  if (!transfer) return std::move(transfer).take_error();
  auto lines = transfer->read_lines();
  if (!lines) return std::move(lines).take_error();
  auto closing = client.end_transfer(std::move(transfer).value());
  if (!closing) return std::move(closing).take_error();
  if (closing->code != 226 && closing->code != 250) return make_error(invalid_response(*closing));
  std::vector<SrvFsLogEntry> entries;
  for (std::string_view name : *lines) {
    // Some servers name each file of the folder as "./x.log".
    if (name.starts_with("./")) name.remove_prefix(2);
    if (is_listed(name)) entries.push_back(describe(client, std::string(name)));
  }
  return entries;
}

// A step of the fallback failed after the machine listing had: the step's error, followed by
// the machine listing's where that had another cause, for what failed first is often what tells.
Error fallback_failed(std::string_view step, const std::string& error,
                      const std::string& machine_error) {
  std::string text = std::string(step) + error;
  if (error != machine_error) text += " (after MLSD failed: " + machine_error + ")";
  return make_error(std::move(text));
}

}  // namespace

Result<FtpClient> connect_ftp(const SrvFsConfig& config, bool tls, platform::Millis io_timeout) {
  const std::uint16_t port = config.port == 0 ? 21 : config.port;
  const std::string where = config.host + ":" + std::to_string(port);
  auto addresses = platform::resolve(config.host, port);
  if (!addresses) return make_error("DNS resolve " + where + " failed: " + addresses.error());
  if (addresses->empty()) return make_error("no addresses for " + where);

  auto client = FtpClient::connect(addresses->front(), kConnectTimeout, io_timeout);
  if (!client) return step_failed("FTP connect failed: ", client.error());
  if (auto greeting = client->expect_reply({220}); !greeting) {
    return step_failed("FTP connect failed: ", greeting.error());
  }
  if (tls) {
    auto tls_config = platform::TlsClientConfig::create();
    if (!tls_config) return step_failed("TLS init failed: ", tls_config.error());
    if (auto secured = client->secure(*tls_config, config.host); !secured) {
      return step_failed("FTPS upgrade failed: ", secured.error());
    }
  }
  auto user = client->command("USER " + config.user, {230, 331});
  if (!user) return step_failed("FTP login failed: ", user.error());
  if (user->code == 331) {
    if (auto pass = client->command("PASS " + config.password, {230}); !pass) {
      return step_failed("FTP login failed: ", pass.error());
    }
  }
  if (auto binary = client->command("TYPE I", {200}); !binary) {
    return step_failed("set binary mode failed: ", binary.error());
  }
  if (!is_unicode_blank(config.log_dir)) {
    if (auto cwd = client->command("CWD " + config.log_dir, {250}); !cwd) {
      return step_failed("cwd to log_dir failed: ", cwd.error());
    }
  }
  return client;
}

Status FtpBackend::test_connection() {
  auto client = connect_ftp(config_, tls_, io_timeout_);
  if (!client) return std::move(client).take_error();
  auto pwd = client->command("PWD", {257});
  if (!pwd) return step_failed("PWD failed: ", pwd.error());
  const std::string text = pwd->text();
  const std::size_t open = text.find('"');
  if (open == std::string::npos || text.find('"', open + 1) == std::string::npos) {
    return step_failed("PWD failed: ", invalid_response(*pwd));
  }
  quit(*client);
  return {};
}

Result<std::vector<SrvFsLogEntry>> FtpBackend::list_logs() {
  auto client = connect_ftp(config_, tls_, io_timeout_);
  if (!client) return std::move(client).take_error();
  auto entries = machine_listing(*client);
  if (!entries) {
    const std::string machine_error = entries.error();
    // A machine listing that failed half-way leaves replies owed on its session, which would
    // answer the name list's commands: the name list then runs on a session of its own. The
    // stalled one is closed first, for a server that allows one session per address refuses
    // a second.
    if (!client->in_step()) {
      { FtpClient stalled = std::move(client).value(); }
      client = connect_ftp(config_, tls_, io_timeout_);
      if (!client) return fallback_failed("", client.error(), machine_error);
    }
    entries = name_listing(*client);
    if (!entries) return fallback_failed("NLST failed: ", entries.error(), machine_error);
  }
  quit(*client);
  sort_by_name(*entries);
  return entries;
}

Result<SrvFsTailChunk> FtpBackend::tail_log(std::string_view filename, std::uint64_t offset) {
  if (auto checked = check_tail_filename(filename); !checked)
    return std::move(checked).take_error();
  if (!fits_a_command(filename)) return make_error(invalid_filename(filename));
  const std::string name(filename);
  auto client = connect_ftp(config_, tls_, io_timeout_);
  if (!client) return std::move(client).take_error();

  const std::string size_failed = "SIZE " + name + " failed: ";
  auto size_reply = client->command("SIZE " + name, {213});
  if (!size_reply) return step_failed(size_failed, size_reply.error());
  auto size = parse_size_reply(size_reply->last_line());
  if (!size) return step_failed(size_failed, invalid_response(*size_reply));

  const TailWindow window = tail_window(*size, offset);
  if (window.length == 0) {
    quit(*client);
    return SrvFsTailChunk{*size, *size, ""};
  }
  if (auto rest = client->command("REST " + std::to_string(window.start), {350}); !rest) {
    return step_failed("REST failed: ", rest.error());
  }
  auto transfer = client->begin_transfer("RETR " + name);
  if (!transfer) return step_failed("RETR failed: ", transfer.error());
  auto bytes = transfer->read_up_to(static_cast<std::size_t>(window.length));
  if (!bytes) return step_failed("read failed: ", bytes.error());
  auto closing = client->end_transfer(std::move(transfer).value());
  // A transfer this client cut short is usually answered with 426; only a transfer the
  // server ended itself must close cleanly.
  if (bytes->ended) {
    if (!closing) return step_failed("finalize RETR failed: ", closing.error());
    if (closing->code != 226 && closing->code != 250) {
      return step_failed("finalize RETR failed: ", invalid_response(*closing));
    }
  }
  quit(*client);
  return SrvFsTailChunk{window.start + bytes->data.size(), *size,
                        decode_window(window.start, bytes->data)};
}

}  // namespace varnek::srvfs
