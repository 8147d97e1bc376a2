#include "shell/desktop/load_error_page.h"

namespace varnek::shell::desktop {
namespace {

constexpr std::string_view kHead =
    "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
    "html,body{margin:0;height:100%}"
    "body{box-sizing:border-box;display:grid;place-items:center;padding:0 24px;"
    "background:rgba(26,20,48,0.85);color:#ede5ce;font-family:system-ui,sans-serif;"
    "text-align:center;overflow-wrap:anywhere}"
    "</style></head><body>";
constexpr std::string_view kTail = "</body></html>";

// The failures the engine shows no page for: a load stopped, one handed to a download or to a
// media player.
bool shows_a_page(const GError* error) {
  return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
         !g_error_matches(error, WEBKIT_POLICY_ERROR,
                          WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
         !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri,
                        GError* error, gpointer) {
  if (!shows_a_page(error)) return FALSE;
  const std::string page = load_error_page(error->message ? error->message : "");
  webkit_web_view_load_alternate_html(view, page.c_str(), failing_uri, nullptr);
  return TRUE;
}

}  // namespace

std::string load_error_page(std::string_view message) {
  gchar* text = g_markup_escape_text(message.data(), static_cast<gssize>(message.size()));
  std::string page;
  page.append(kHead).append(text).append(kTail);
  g_free(text);
  return page;
}

void show_load_errors_on_tint(WebKitWebView* view) {
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
}

}  // namespace varnek::shell::desktop
