// HTTPS downloads for the updater: the system trust store (or the bundle named by SSL_CERT_FILE),
// HTTPS only, redirects included, with limits on redirects, size and time so that no server can
// make a check or an install hang or fill the disk.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varnek::shell::updater {

struct FetchLimits {
  std::size_t max_bytes = 0;
  std::chrono::seconds total_time{0};
};

// The libcurl functions that a download calls. The program's are libcurl's own; a test passes
// a table of its own to play a libcurl that behaves otherwise (one too old for an option, say).
struct CurlFunctions {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
};

// libcurl's own functions, or why it cannot start. The library, with the TLS, directory and
// streaming libraries that it links, is opened and started with the first download rather than
// with the program, whose start it would otherwise slow down.
const Result<CurlFunctions>& libcurl();

// The body of a successful (2xx) answer, or why there is none: "{url}: {reason}".
Result<std::string> fetch_text(const std::string& url, const FetchLimits& limits,
                               const Result<CurlFunctions>& curl = libcurl());

// The same, written to a new file at path; a failed download leaves a partial file for the
// caller to remove.
Status fetch_to_file(const std::string& url, const std::filesystem::path& path,
                     const FetchLimits& limits, const Result<CurlFunctions>& curl = libcurl());

}  // namespace varnek::shell::updater
