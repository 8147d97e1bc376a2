#include "shell/updater/https_fetch.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/shared_library.h"

namespace varnek::shell::updater {
namespace {

constexpr long kMaxRedirects = 5;
constexpr long kConnectSeconds = 30;
// A transfer that moves less than one byte a second for a minute has stalled.
constexpr long kStallSeconds = 60;

constexpr const char* kCurlLibrary = "libcurl.so.4";

Result<CurlFunctions> load_curl() {
  Result<void*> library = platform::open_library(kCurlLibrary);
  if (!library) return std::move(library).take_error();
  decltype(&curl_global_init) global_init = nullptr;
  CurlFunctions curl;
  for (Status bound : {platform::bind_function(*library, "curl_global_init", global_init),
                       platform::bind_function(*library, "curl_easy_init", curl.easy_init),
                       platform::bind_function(*library, "curl_easy_setopt", curl.easy_setopt),
                       platform::bind_function(*library, "curl_easy_perform", curl.easy_perform),
                       platform::bind_function(*library, "curl_easy_strerror", curl.easy_strerror),
                       platform::bind_function(*library, "curl_easy_cleanup", curl.easy_cleanup)}) {
    if (!bound) return std::move(bound).take_error();
  }
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return make_error("libcurl cannot start");
  return curl;
}

struct Sink {
  std::function<bool(const char*, std::size_t)> write;
  std::size_t received = 0;
  std::size_t max_bytes = 0;
  bool too_large = false;
  bool write_failed = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  if (bytes > sink->max_bytes - sink->received) {
    sink->too_large = true;
    return 0;
  }
  sink->received += bytes;
  if (!sink->write(data, bytes)) {
    sink->write_failed = true;
    return 0;
  }
  return bytes;
}

std::string failure_text(const CurlFunctions& curl, CURLcode code, const char* detail,
                         const Sink& sink, std::size_t max_bytes) {
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return "the download is larger than " + std::to_string(max_bytes) + " bytes";
  }
  if (sink.write_failed) return "the download cannot be written to the disk";
  return detail[0] != '\0' ? detail : curl.easy_strerror(code);
}

// Sets one option that a guarantee of the download rests on; libcurl must take it.
template <class Value>
Status require(const CurlFunctions& curl, CURL* handle, CURLoption option, const char* name,
               Value value) {
  const CURLcode code = curl.easy_setopt(handle, option, value);
  if (code == CURLE_OK) return {};
  return make_error(std::string("the HTTPS client refuses ") + name + ": " +
                    curl.easy_strerror(code));
}

// HTTPS only, redirects included, and few of them; the peer and its host name verified; the
// size and time limits. A libcurl that refuses any of them gets no download to make.
Status require_guarantees(const CurlFunctions& curl, CURL* h, const FetchLimits& limits) {
  for (Status kept : {
           require(curl, h, CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", "https"),
           require(curl, h, CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", "https"),
           require(curl, h, CURLOPT_MAXREDIRS, "CURLOPT_MAXREDIRS", kMaxRedirects),
           require(curl, h, CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L),
           require(curl, h, CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L),
           require(curl, h, CURLOPT_MAXFILESIZE_LARGE, "CURLOPT_MAXFILESIZE_LARGE",
                   static_cast<curl_off_t>(limits.max_bytes)),
           require(curl, h, CURLOPT_CONNECTTIMEOUT, "CURLOPT_CONNECTTIMEOUT", kConnectSeconds),
           require(curl, h, CURLOPT_TIMEOUT, "CURLOPT_TIMEOUT",
                   static_cast<long>(limits.total_time.count())),
           require(curl, h, CURLOPT_LOW_SPEED_LIMIT, "CURLOPT_LOW_SPEED_LIMIT", 1L),
           require(curl, h, CURLOPT_LOW_SPEED_TIME, "CURLOPT_LOW_SPEED_TIME", kStallSeconds),
       }) {
    if (!kept) return kept;
  }
  return {};
}

Status transfer(const Result<CurlFunctions>& loaded, const std::string& url,
                const FetchLimits& limits, Sink& sink) {
  const auto failed = [&](const std::string& reason) { return make_error(url + ": " + reason); };
  if (!loaded) return failed("the HTTPS client cannot start: " + loaded.error());
  const CurlFunctions& curl = *loaded;
  std::unique_ptr<CURL, decltype(curl.easy_cleanup)> handle(curl.easy_init(), curl.easy_cleanup);
  if (!handle) return failed("the HTTPS client cannot start");
  CURL* h = handle.get();
  char detail[CURL_ERROR_SIZE] = {};
  sink.max_bytes = limits.max_bytes;

  if (Status kept = require_guarantees(curl, h, limits); !kept) return failed(kept.error());
  curl.easy_setopt(h, CURLOPT_URL, url.c_str());
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  // libcurl pins its own default bundle and ignores OpenSSL's variable, so honour it here.
  if (const char* bundle = std::getenv("SSL_CERT_FILE"); bundle != nullptr && *bundle != '\0') {
    curl.easy_setopt(h, CURLOPT_CAINFO, bundle);
  }
  curl.easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl.easy_setopt(h, CURLOPT_USERAGENT, "varnek-overlay-updater");
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_data);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  CURLcode code = curl.easy_perform(h);
  if (code != CURLE_OK) return failed(failure_text(curl, code, detail, sink, limits.max_bytes));
  return {};
}

}  // namespace

const Result<CurlFunctions>& libcurl() {
  static const Result<CurlFunctions> loaded = load_curl();
  return loaded;
}

Result<std::string> fetch_text(const std::string& url, const FetchLimits& limits,
                               const Result<CurlFunctions>& curl) {
  std::string body;
  Sink sink;
  sink.write = [&](const char* data, std::size_t size) {
    body.append(data, size);
    return true;
  };
  Status done = transfer(curl, url, limits, sink);
  if (!done) return std::move(done).take_error();
  return body;
}

Status fetch_to_file(const std::string& url, const std::filesystem::path& path,
                     const FetchLimits& limits, const Result<CurlFunctions>& curl) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return make_error(url + ": the download cannot be written to the disk");
  Sink sink;
  sink.write = [&](const char* data, std::size_t size) {
    out.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  };
  Status done = transfer(curl, url, limits, sink);
  if (!done) return done;
  out.close();
  if (!out) return make_error(url + ": the download cannot be written to the disk");
  return {};
}

}  // namespace varnek::shell::updater
