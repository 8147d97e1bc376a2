// Reading the browser's pairing request: which answer it gets and the token it carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnek::loopback {

enum class PairAnswer { NotFound, ListenerPage, SignedIn };

struct PairOutcome {
  PairAnswer answer = PairAnswer::NotFound;
  std::string token;  // UTF-8; set for SignedIn only
};

// The second white-space separated piece of the first line, if there is one.
std::optional<std::string_view> request_path(std::string_view text);

// The raw value of the first query piece whose key is exactly "token".
std::optional<std::string_view> find_token_value(std::string_view query);

// Percent and plus decoding; each resulting byte becomes the character with that code.
std::string decode_token(std::string_view value);

// The whole reading of one request, from the bytes read.
PairOutcome read_pair_request(std::string_view bytes);

}  // namespace varnek::loopback
