#include "srvfs/ftp_client.h"

#include <algorithm>
#include <chrono>

#include "common/utf8.h"
#include "srvfs/ftp_parse.h"
#include "srvfs/listing_limits.h"

namespace varnek::srvfs {

namespace {

constexpr platform::Millis kDataConnectTimeout = std::chrono::seconds(10);
// A reply line longer than this is not a reply, nor is a reply of more lines or bytes than
// these: a greeting that never ends must not fill this process's memory.
constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::size_t kMaxReplyLines = 1000;
constexpr std::size_t kMaxReplyBytes = 256 * 1024;
constexpr const char* kInvalidSyntax = "Response contains an invalid syntax";

bool accepted_code(int code, std::initializer_list<int> accepted) {
  return std::find(accepted.begin(), accepted.end(), code) != accepted.end();
}

// "123 text" or "123-text" (a 3-digit code alone counts as the last line); -1 otherwise.
int line_code(const std::string& line, char& separator) {
  if (line.size() < 3) return -1;
  for (int i = 0; i < 3; ++i) {
    if (line[static_cast<std::size_t>(i)] < '0' || line[static_cast<std::size_t>(i)] > '9')
      return -1;
  }
  separator = line.size() == 3 ? ' ' : line[3];
  if (separator != ' ' && separator != '-') return -1;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

std::string FtpReply::text() const {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    const std::string& line = lines[i];
    // The first and last lines start with the code and its separator.
    const bool coded = i == 0 || i + 1 == lines.size();
    out += coded && line.size() >= 4 ? line.substr(4) : (coded ? std::string() : line);
  }
  return out;
}

std::string invalid_response(const FtpReply& reply) {
  return "Invalid response: [" + std::to_string(reply.code) + "] " + reply.text();
}

Result<std::vector<std::string>> FtpTransfer::read_lines() {
  std::string all;
  char chunk[16384];
  for (;;) {
    auto n = stream_.read(chunk, sizeof chunk);
    if (!n) {
      broken_ = true;
      return std::move(n).take_error();
    }
    if (*n == 0) break;
    if (all.size() + *n > kMaxListingBytes) return make_error(listing_too_long());
    all.append(chunk, *n);
  }
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < all.size()) {
    std::size_t end = all.find('\n', from);
    if (end == std::string::npos) end = all.size();
    std::string_view line(all.data() + from, end - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) {
      if (lines.size() == kMaxListingEntries) return make_error(listing_too_many_entries());
      lines.emplace_back(line);
    }
    from = end + 1;
  }
  return lines;
}

Result<FtpTransfer::Bytes> FtpTransfer::read_up_to(std::size_t limit) {
  Bytes bytes;
  bytes.data.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    auto n = stream_.read(bytes.data.data() + filled, limit - filled);
    if (!n) {
      broken_ = true;
      return std::move(n).take_error();
    }
    if (*n == 0) {
      bytes.ended = true;
      break;
    }
    filled += *n;
  }
  bytes.data.resize(filled);
  return bytes;
}

Result<FtpClient> FtpClient::connect(const platform::SocketAddress& address,
                                     platform::Millis timeout, platform::Millis io_timeout) {
  auto tcp = platform::tcp_connect(address.ip, address.port, timeout);
  if (!tcp) return make_error("Connection error: " + tcp.error());
  set_stream_timeouts(*tcp, io_timeout);
  return FtpClient(FtpStream(std::move(tcp).value()), address, io_timeout);
}

Result<std::string> FtpClient::read_line() {
  for (;;) {
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (buffer_.size() > kMaxLine) return make_error(kInvalidSyntax);
    char chunk[4096];
    auto n = stream_.read(chunk, sizeof chunk);
    if (!n) return std::move(n).take_error();
    if (*n == 0) return make_error("Connection error: connection closed by the server");
    buffer_.append(chunk, *n);
  }
}

Result<FtpReply> FtpClient::read_reply() {
  auto first = read_line();
  if (!first) return std::move(first).take_error();
  char separator = ' ';
  FtpReply reply;
  reply.code = line_code(*first, separator);
  if (reply.code < 0) return make_error(kInvalidSyntax);
  reply.lines.push_back(utf8_lossy(*first));
  std::size_t bytes = first->size();
  while (separator == '-') {
    auto line = read_line();
    if (!line) return std::move(line).take_error();
    bytes += line->size();
    if (reply.lines.size() == kMaxReplyLines || bytes > kMaxReplyBytes) {
      return make_error(kInvalidSyntax);
    }
    char next = ' ';
    const bool last = line_code(*line, next) == reply.code && next == ' ';
    reply.lines.push_back(utf8_lossy(*line));
    if (last) break;
  }
  if (replies_due_ > 0) --replies_due_;
  return reply;
}

Result<FtpReply> FtpClient::expect_reply(std::initializer_list<int> accepted) {
  auto reply = read_reply();
  if (!reply) return reply;
  if (!accepted_code(reply->code, accepted)) return make_error(invalid_response(*reply));
  return reply;
}

Result<FtpReply> FtpClient::command(std::string_view line, std::initializer_list<int> accepted) {
  // A line break inside an argument would smuggle in a second command.
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    return make_error("Invalid command: line breaks are not allowed in a command");
  }
  std::string wire(line);
  wire += "\r\n";
  ++replies_due_;
  if (auto sent = stream_.write_all(wire); !sent) return std::move(sent).take_error();
  return expect_reply(accepted);
}

Status FtpClient::secure(const platform::TlsClientConfig& config, const std::string& host) {
  if (auto auth = command("AUTH TLS", {234}); !auth) return std::move(auth).take_error();
  if (auto upgraded = stream_.upgrade(config, host); !upgraded) return upgraded;
  if (auto pbsz = command("PBSZ 0", {200}); !pbsz) return std::move(pbsz).take_error();
  if (auto prot = command("PROT P", {200}); !prot) return std::move(prot).take_error();
  tls_ = config;
  tls_host_ = host;
  return {};
}

Result<FtpTransfer> FtpClient::begin_transfer(std::string_view line) {
  auto pasv = command("PASV", {227});
  if (!pasv) return std::move(pasv).take_error();
  auto port = parse_passive_port(pasv->text());
  if (!port) return make_error("Invalid address: " + port.error());
  // The data connection goes to the server the control connection reached: an address in
  // the reply could point this client at any other host.
  auto tcp = platform::tcp_connect(peer_.ip, *port, kDataConnectTimeout);
  if (!tcp) return make_error("Connection error: " + tcp.error());
  set_stream_timeouts(*tcp, io_timeout_);
  FtpTransfer transfer{FtpStream(std::move(tcp).value())};
  if (auto started = command(line, {125, 150}); !started) return std::move(started).take_error();
  ++replies_due_;  // the transfer's closing reply
  if (tls_) {
    if (auto secured = transfer.stream_.upgrade(*tls_, tls_host_, &stream_); !secured) {
      return std::move(secured).take_error();
    }
  }
  return transfer;
}

Result<FtpReply> FtpClient::end_transfer(FtpTransfer transfer) {
  // A failed close notification leaves nothing to do but close.
  (void)transfer.stream_.close_notify();
  // Closed before the reply is read: a server answers an early end only once it sees it.
  { FtpTransfer closing = std::move(transfer); }
  return read_reply();
}

}  // namespace varnek::srvfs
