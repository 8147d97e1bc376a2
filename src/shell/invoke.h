// One command call from a page, and the channel through which it is answered exactly once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varnek::shell {

class App;
using AppHandle = std::shared_ptr<App>;

// Answers a call once: the first resolve or reject wins, later ones are ignored.
class Responder {
 public:
  // ok: the JSON text of the value; error: the error text.
  using Sink = std::function<void(bool ok, std::string payload)>;

  Responder() = default;
  explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(std::string json) { answer(true, std::move(json)); }
  void reject(std::string error) { answer(false, std::move(error)); }
  bool answered() const { return state_ && state_->done.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> done{false};
  };
  void answer(bool ok, std::string payload) {
    if (!state_ || state_->done.exchange(true)) return;
    state_->sink(ok, std::move(payload));
  }
  std::shared_ptr<State> state_;
};

using RawBody = std::vector<std::uint8_t>;
using InvokeBody = std::variant<nlohmann::json, RawBody>;

struct InvokeCall {
  std::string name;
  InvokeBody body = nlohmann::json::object();
  std::string window_label;
  std::string url;  // the calling page's URL
  Responder reply;
  AppHandle app;
};

// The system's dispatcher: true when it knows the name (it then answers, now or later).
using InvokeHandler = std::function<bool(InvokeCall& call)>;
// Whether the dispatcher knows a name, asked without running anything.
using CommandLookup = std::function<bool(std::string_view name)>;

}  // namespace varnek::shell
