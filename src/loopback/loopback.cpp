#include "loopback/loopback.h"

#include <array>
#include <stop_token>
#include <string>

#include "common/json_write.h"
#include "common/log_line.h"
#include "loopback/pages.h"
#include "loopback/pair_request.h"

namespace varnek::loopback {

std::atomic<std::uint8_t> LOOPBACK_STARTED{0};

namespace {

constexpr platform::Millis kConnectionTimeout{2000};
constexpr std::size_t kRequestBufferSize = 4096;
constexpr std::string_view kHtml = "text/html; charset=utf-8";

std::string pair_received_payload(const std::string& token) {
  json::JsonWriter writer;
  writer.begin_object().key("token").string(token).end_object();
  return writer.take();
}

void answer_page(platform::TcpStream& stream, std::string_view page) {
  (void)write_http_response(stream, 200, kHtml, page);
  (void)stream.shutdown_both();
}

std::atomic<std::size_t> connections_served{0};

// Counts one connection as served for as long as its handler lives, run or not.
class Served {
 public:
  Served() { ++connections_served; }
  ~Served() { --connections_served; }
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
};

}  // namespace

void start_loopback(shell::AppHandle app) {
  std::uint8_t idle = 0;
  if (!LOOPBACK_STARTED.compare_exchange_strong(idle, 1)) return;
  auto bound = platform::tcp_listen("127.0.0.1", LOOPBACK_PORT);
  if (!bound) {
    log_line("[overlay] loopback bind failed: " + bound.error());
    LOOPBACK_STARTED.exchange(0);
    return;
  }
  log_line("[overlay] loopback listening on 127.0.0.1:" + std::to_string(LOOPBACK_PORT));
  auto listener = std::make_shared<platform::TcpListener>(std::move(bound).value());
  auto shared = std::make_shared<const shell::AppHandle>(std::move(app));
  platform::spawn_detached([listener, shared] { loopback_accept_loop(listener, shared); });
}

void loopback_accept_loop(std::shared_ptr<platform::TcpListener> listener,
                          std::shared_ptr<const shell::AppHandle> app) {
  const std::stop_token stop = platform::threads_stop();
  // The accept waits for the next connection: the end of the program wakes it.
  std::stop_callback wake(stop, [&listener] { listener->stop_accepting(); });
  while (!stop.stop_requested()) accept_next(*listener, app, platform::pause_thread);
}

void accept_next(platform::TcpListener& listener,
                 const std::shared_ptr<const shell::AppHandle>& app,
                 const std::function<void(platform::Millis)>& pause, const StartHandler& start) {
  if (connections_served.load() >= kMaxConnectionHandlers) {
    pause(kOutOfDescriptorsRest);
    return;
  }
  auto accepted = listener.accept_unless_out_of_descriptors();
  if (!accepted) return;
  // Out of descriptors every accept fails at once until connections end: without a rest the
  // thread would spin on it.
  if (!*accepted) {
    pause(kOutOfDescriptorsRest);
    return;
  }
  // std::function needs a copyable body: the connection travels in a shared holder. A handler
  // that cannot start is released at once, and the connection closed with it.
  Status started = start(
      [stream = std::make_shared<platform::TcpStream>(std::move(**accepted)), app,
       served = std::make_shared<Served>()] { handle_pair_request(std::move(*stream), app); });
  if (!started) pause(kOutOfDescriptorsRest);
}

void handle_pair_request(platform::TcpStream stream, std::shared_ptr<const shell::AppHandle> app) {
  (void)stream.set_read_timeout(kConnectionTimeout);
  (void)stream.set_write_timeout(kConnectionTimeout);
  std::array<char, kRequestBufferSize> buffer{};
  auto read = stream.read(buffer.data(), buffer.size());
  if (!read || *read == 0) return;

  PairOutcome outcome = read_pair_request(std::string_view(buffer.data(), *read));
  switch (outcome.answer) {
    case PairAnswer::NotFound:
      (void)write_http_response(stream, 404, "text/plain", "not found");
      return;
    case PairAnswer::ListenerPage:
      answer_page(stream, kListenerPage);
      return;
    case PairAnswer::SignedIn:
      (void)(*app)->emit("overlay-pair-received", pair_received_payload(outcome.token));
      answer_page(stream, kSignedInPage);
      return;
  }
}

Status write_http_response(platform::TcpStream& stream, std::uint16_t status,
                           std::string_view content_type, std::string_view body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                     (status == 404 ? "Not Found" : "OK") + "\r\n" +
                     "Content-Type: " + std::string(content_type) + "\r\n" +
                     "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                     "Cache-Control: no-store\r\n"
                     "Connection: close\r\n"
                     "\r\n";
  Status wrote = stream.write_all(head);
  if (!wrote) return wrote;
  return stream.write_all(body);
}

}  // namespace varnek::loopback
