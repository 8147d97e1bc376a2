#include "loopback/pages.h"

namespace varnek::loopback {

const std::string_view kSignedInPage =
    "<!doctype html>\n"
    "<html>\n"
    "<head>\n"
    "  <meta charset=\"utf-8\">\n"
    "  <title>varnek_map overlay \xE2\x80\x94 signed in</title>\n"
    "  <style>\n"
    "    body { font-family: system-ui, -apple-system, \"Segoe UI\", Roboto, sans-serif; "
    "background: #0a0a0f; color: #f5f5f5; margin: 0; display: grid; place-items: center; "
    "min-height: 100vh; text-align: center; padding: 24px; }\n"
    "    .card { background: rgba(255, 255, 255, 0.04); border: 1px solid rgba(255, 255, 255, "
    "0.1); border-radius: 16px; padding: 48px 56px; max-width: 420px; box-shadow: 0 24px 60px "
    "rgba(0, 0, 0, 0.45); }\n"
    "    h1 { margin: 0 0 12px; font-size: 22px; font-weight: 700; }\n"
    "    p { margin: 0 0 8px; color: #c9c9cf; line-height: 1.5; }\n"
    "    .accent { color: #ef4444; font-weight: 600; }\n"
    "  </style>\n"
    "</head>\n"
    "<body>\n"
    "  <div class=\"card\">\n"
    "    <h1>You're signed in</h1>\n"
    "    <p>The <span class=\"accent\">varnek_map</span> overlay has received your sign-in.</p>\n"
    "    <p>You can close this tab and return to the game.</p>\n"
    "  </div>\n"
    "</body>\n"
    "</html>\n";

const std::string_view kListenerPage =
    "<!doctype html><meta charset=utf-8><title>varnek_map overlay</title>"
    "<body style=\"font-family:system-ui;background:#0a0a0f;color:#eee;display:grid;"
    "place-items:center;height:100vh;margin:0\"><p>varnek_map overlay listener running.</p>"
    "</body>";

}  // namespace varnek::loopback
