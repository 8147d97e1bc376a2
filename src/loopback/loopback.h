// The sign-in pairing listener: a small HTTP listener on 127.0.0.1:54793 through which the
// browser hands the web sign-in token back to the running overlay.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "common/result.h"
#include "platform/net.h"
#include "platform/thread.h"
#include "shell/app.h"

namespace varnek::loopback {

inline constexpr std::uint16_t LOOPBACK_PORT = 54793;

// 1 while a listener is bound or a bind is being tried; back to 0 after a failed bind.
extern std::atomic<std::uint8_t> LOOPBACK_STARTED;

// Binds the listener once per process and starts its accept thread. Reports only on the
// standard error stream; a failed bind may be tried again by a later call.
void start_loopback(shell::AppHandle app);

// The accept thread's body: one thread per connection. Returns once the program ends.
void loopback_accept_loop(std::shared_ptr<platform::TcpListener> listener,
                          std::shared_ptr<const shell::AppHandle> app);

// How long the accept thread rests when no descriptor or no thread is left for the next
// connection: the connections being served end within their time-outs and give theirs back.
inline constexpr platform::Millis kOutOfDescriptorsRest{100};

// How many connections are served at once, in the whole process. Further ones wait in the
// listening socket's queue: a local flood of idle connections takes no more threads than this
// from the user's task limit.
inline constexpr std::size_t kMaxConnectionHandlers = 32;

// Starts a connection's thread; the product's is platform::start_thread.
using StartHandler = std::function<Status(std::function<void()> handler)>;

// One turn of the accept loop: the next connection goes to a thread of its own, and a failed
// accept is dropped. The turn only calls pause, with kOutOfDescriptorsRest, when no descriptor
// is left for the connection, when its thread cannot be started (the connection is closed
// unanswered), or, without accepting, while kMaxConnectionHandlers are being served.
void accept_next(platform::TcpListener& listener,
                 const std::shared_ptr<const shell::AppHandle>& app,
                 const std::function<void(platform::Millis)>& pause,
                 const StartHandler& start = platform::start_thread);

// Reads one request from the connection and answers it.
void handle_pair_request(platform::TcpStream stream, std::shared_ptr<const shell::AppHandle> app);

// Writes the head, and the body only when the head went out whole.
Status write_http_response(platform::TcpStream& stream, std::uint16_t status,
                           std::string_view content_type, std::string_view body);

}  // namespace varnek::loopback
