// The parts of a page URL that decide where a page comes from: scheme, host, port and path,
// normalised as browsers do (lower-case scheme and host, default ports dropped).
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace varnek::shell {

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;  // empty for the scheme's default port
  std::string path;  // "/" at least for http(s)
};

Result<UrlParts> parse_url(std::string_view url);

}  // namespace varnek::shell
