// HTTPS downloads for the updater: the system trust store (or the bundle named by SSL_CERT_FILE),
// HTTPS only, redirects included, with limits on redirects, size and time so that no server can
// make a check or an install hang or fill the disk.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace varnek::shell::updater {

struct FetchLimits {
  std::size_t max_bytes = 0;
  std::chrono::seconds total_time{0};
};

// The body of a successful (2xx) answer, or why there is none: "{url}: {reason}".
Result<std::string> fetch_text(const std::string& url, const FetchLimits& limits);

// The same, written to a new file at path; a failed download leaves a partial file for the
// caller to remove.
Status fetch_to_file(const std::string& url, const std::filesystem::path& path,
                     const FetchLimits& limits);

// For the tests: every later download's client refuses the options given (CURLOPT_ values), as
// a libcurl too old for them does. An empty list lets libcurl take every option again.
void refuse_curl_options_in_tests(std::vector<int> options);

}  // namespace varnek::shell::updater
