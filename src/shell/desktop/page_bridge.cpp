#include "shell/desktop/page_bridge.h"

#include <jsc/jsc.h>

#include <string_view>

#include "shell/bridge_script.h"

namespace varnek::shell::desktop {
namespace {

constexpr const char* kHandler = "varnek";
constexpr const char* kRelayWorld = "varnek-bridge";

// Main world, top frame: the bridge posts through this when it finds no handler of its own.
constexpr std::string_view kPageSide = R"JS((function () {
  'use strict';
  var CustomEventType = window.CustomEvent;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var doc = document;
  Object.defineProperty(window, '__varnek_post', {
    configurable: false, enumerable: false, writable: false,
    value: function (text) {
      dispatch.call(doc, new CustomEventType('varnek-call', { detail: String(text) }));
    }
  });
})();
)JS";

// The relay's world, top frame: hands the texts on to the native handler, each behind the URL
// of the document that sent it and a line break. Page scripts cannot change what location
// means in this world, and a page that is navigating away still reports its own URL, not the
// one it is leaving for.
constexpr std::string_view kRelay = R"JS((function () {
  'use strict';
  var handler = window.webkit.messageHandlers.varnek;
  var where = window.location;
  document.addEventListener('varnek-call', function (event) {
    if (typeof event.detail === 'string') handler.postMessage(where.href + '\n' + event.detail);
  });
})();
)JS";

void add_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
  const std::string text(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

using MessageSink = std::function<void(const std::string& page_url, const std::string& message)>;

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* raw = jsc_value_to_string(value);
  const std::string text = raw ? raw : "";
  g_free(raw);
  const std::size_t split = text.find('\n');
  if (split == std::string::npos) return;
  (*static_cast<MessageSink*>(data))(text.substr(0, split), text.substr(split + 1));
}

}  // namespace

WebKitUserContentManager* create_page_bridge(MessageSink on_message) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_script(content, kRelay, kRelayWorld);
  add_script(content, kPageSide, nullptr);
  add_script(content, bridge_script(), nullptr);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kHandler,
                                                                       kRelayWorld);
  const std::string signal = std::string("script-message-received::") + kHandler;
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(on_script_message),
      new MessageSink(std::move(on_message)),
      +[](gpointer data, GClosure*) { delete static_cast<MessageSink*>(data); }, G_CONNECT_DEFAULT);
  return content;
}

}  // namespace varnek::shell::desktop
