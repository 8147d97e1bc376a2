// The shell's own origin: the embedded pages are served under it, and the capability check
// counts a page as local exactly when its URL has this scheme and host.
#pragma once

#include <string>
#include <string_view>

namespace varnek::shell {

inline constexpr std::string_view kLocalScheme = "varnek";
inline constexpr std::string_view kLocalHost = "localhost";
inline constexpr std::string_view kLocalOrigin = "varnek://localhost";

// "index.html" -> "varnek://localhost/index.html"
inline std::string local_page_url(std::string_view page) {
  std::string url(kLocalOrigin);
  if (!page.starts_with('/')) url += '/';
  url += page;
  return url;
}

}  // namespace varnek::shell
