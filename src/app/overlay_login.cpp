#include "app/overlay_login.h"

#include "app/command_args.h"
#include "common/ascii.h"
#include "loopback/loopback.h"
#include "platform/url_opener.h"

namespace varnek::app {

namespace {

bool unreserved(char c) {
  return ascii::is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    if (unreserved(ch)) {
      out.push_back(ch);
    } else {
      auto c = static_cast<unsigned char>(ch);
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace

Result<std::string> overlay_sign_in_url(std::string_view public_base_url) {
  std::string callback = "http://127.0.0.1:" + std::to_string(loopback::LOOPBACK_PORT) + "/pair";
  std::string_view base = public_base_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (!ascii::starts_with_ignoring_case(base, "http://") &&
      !ascii::starts_with_ignoring_case(base, "https://")) {
    return make_error("publicBaseUrl is not an http or https URL: " + std::string(public_base_url));
  }
  return std::string(base) + "/auth/overlay-pair?callback=" + percent_encode(callback);
}

void start_overlay_login(shell::InvokeCall& call) {
  auto base = arg_text(call, "publicBaseUrl");
  if (!base) return call.reply.reject(base.error());
  loopback::start_loopback(call.app);
  auto url = overlay_sign_in_url(*base);
  if (!url) return call.reply.reject(url.error());
  Status opened = platform::open_url(*url);
  if (!opened) return call.reply.reject("failed to open the browser: " + opened.error());
  call.reply.resolve("null");
}

}  // namespace varnek::app
