#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

#include "common/json_surrogates.h"
#include "shell/app.h"
#include "shell/call_path.h"

namespace varnek::shell {
namespace {

constexpr std::string_view kBridgeScript = R"JS((function () {
  'use strict';
  if (window.__VARNEK__) return;
  function post(message) {
    var text = JSON.stringify(message);
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.varnek) return handlers.varnek.postMessage(text);
    if (typeof window.__varnek_post === 'function') return window.__varnek_post(text);
    throw new Error('no native message handler');
  }
  var pending = new Map();
  var nextId = 1;
  var listeners = new Map();
  function invoke(command, args, options) {
    if (args === undefined) args = {};
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      var message = { id: id, cmd: String(command) };
      if (args instanceof ArrayBuffer) {
        message.bytes = Array.from(new Uint8Array(args));
      } else if (ArrayBuffer.isView(args)) {
        message.bytes = Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      } else {
        message.args = args;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        post(message);
      } catch (e) {
        pending.delete(id);
        reject(String(e && e.message ? e.message : e));
      }
    });
  }
  function reply(id, ok, payload) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(payload); else call.reject(payload);
  }
  function deliver(event, payload) {
    var handlers = listeners.get(event);
    if (!handlers) return;
    handlers.forEach(function (handler, id) {
      try {
        handler({ event: event, id: id, payload: payload });
      } catch (e) {
        console.error(e);
      }
    });
  }
  function listen(event, handler) {
    return invoke('plugin:event|listen', { event: event }).then(function (id) {
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      return function unlisten() {
        var handlers = listeners.get(event);
        if (handlers) handlers.delete(id);
        return invoke('plugin:event|unlisten', { event: event, eventId: id });
      };
    });
  }
  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }
  // The dialog facility routes alert and confirm through its commands. Neither is granted to
  // any page, so an alert shows nothing and a confirm's promise is rejected with the refusal.
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message) });
  };
  window.confirm = function (message) {
    return invoke('plugin:dialog|confirm', { message: String(message) });
  };
  var fixed = { configurable: false, enumerable: false, writable: false };
  Object.defineProperty(window, '__varnek_reply', Object.assign({ value: reply }, fixed));
  Object.defineProperty(window, '__varnek_event', Object.assign({ value: deliver }, fixed));
  Object.defineProperty(window, '__VARNEK__', Object.assign({
    value: Object.freeze({ invoke: invoke, listen: listen, emit: emit })
  }, fixed));
})();
)JS";

Result<InvokeBody> body_of(const nlohmann::json& message) {
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_array()) return make_error("bytes must be a list of byte values");
    RawBody raw;
    raw.reserve(bytes->size());
    for (const nlohmann::json& b : *bytes) {
      if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
        return make_error("bytes must be a list of byte values");
      raw.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
    }
    return InvokeBody(std::move(raw));
  }
  auto args = message.find("args");
  if (args == message.end() || args->is_null()) return InvokeBody(nlohmann::json::object());
  return InvokeBody(*args);
}

}  // namespace

std::string_view bridge_script() {
  return kBridgeScript;
}

std::string reply_script(std::uint64_t id, bool ok, std::string_view payload) {
  const std::string value = ok ? std::string(payload) : nlohmann::json(std::string(payload)).dump();
  return "window.__varnek_reply(" + std::to_string(id) + ", " + (ok ? "true" : "false") + ", " +
         value + ")";
}

void handle_page_message(const AppHandle& app, std::string_view window_label,
                         std::string_view page_url, std::string_view message) {
  nlohmann::json parsed =
      nlohmann::json::parse(json::replace_lone_surrogates(message), nullptr, false);
  if (!parsed.is_object()) return;
  auto id_it = parsed.find("id");
  if (id_it == parsed.end() || !id_it->is_number_unsigned()) return;
  const std::uint64_t id = id_it->get<std::uint64_t>();

  std::weak_ptr<App> weak = app;
  const std::string label(window_label);
  const std::uint64_t document = app->document(label);
  Responder reply([weak, label, document, id](bool ok, std::string payload) {
    auto target = weak.lock();
    if (!target) return;
    std::string script = reply_script(id, ok, payload);
    target->run_on_main_thread([weak, label, document, script = std::move(script)] {
      auto app_now = weak.lock();
      if (!app_now) return;
      // The page that asked has gone; whatever the window shows now is owed nothing, and
      // ids of calls are the page's own, so another page could take the answer for its own.
      if (app_now->document(label) != document) return;
      if (auto window = app_now->get_window(label)) (void)window->eval(script);
    });
  });

  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) return reply.reject("malformed call: no command");
  auto body = body_of(parsed);
  if (!body) return reply.reject("malformed call: " + body.error());

  InvokeCall call;
  call.name = cmd->get<std::string>();
  call.body = std::move(body.value());
  call.window_label = label;
  call.url = std::string(page_url);
  call.reply = std::move(reply);
  call.app = app;
  dispatch_call(std::move(call));
}

}  // namespace varnek::shell
