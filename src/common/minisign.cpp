#include "common/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "common/base64.h"

namespace varnek {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;
constexpr std::size_t kChunk = 64 * 1024;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with_algorithm(const std::vector<std::uint8_t>& bytes, char first, char second) {
  return bytes.size() >= 2 && bytes[0] == first && bytes[1] == second;
}

bool ed25519_verifies(std::span<const std::uint8_t> signature,
                      std::span<const std::uint8_t> message, const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.ed25519.data()) == 0;
}

// Feeds the file chunk by chunk into the consumer; fails on any read error.
template <class Consumer>
Status read_chunks(const ReadSigned& read, const SignedFileWording& wording, Consumer consume) {
  for (std::uint64_t offset = 0;;) {
    Result<std::string> chunk = read(offset, kChunk);
    if (!chunk) return make_error(std::string(wording.unreadable));
    if (chunk->empty()) return {};
    consume(std::span(reinterpret_cast<const std::uint8_t*>(chunk->data()), chunk->size()));
    offset += chunk->size();
  }
}

Result<std::vector<std::uint8_t>> blake2b_512(const ReadSigned& read,
                                              const SignedFileWording& wording) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  Status done = read_chunks(read, wording, [&](std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(&state, bytes.data(), bytes.size());
  });
  if (!done) return std::move(done).take_error();
  std::vector<std::uint8_t> hash(crypto_generichash_BYTES_MAX);
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

Result<std::vector<std::uint8_t>> whole_file(const ReadSigned& read,
                                             const SignedFileWording& wording) {
  std::vector<std::uint8_t> contents;
  Status done = read_chunks(read, wording, [&](std::span<const std::uint8_t> bytes) {
    contents.insert(contents.end(), bytes.begin(), bytes.end());
  });
  if (!done) return std::move(done).take_error();
  return contents;
}

Error not_a_signature() {
  return make_error("the signature is not a minisign signature");
}

struct SignatureFile {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string_view trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

Result<SignatureFile> parse_signature_file(std::string_view text) {
  std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return not_a_signature();
  }
  auto line = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!line || line->size() != kSignatureLineBytes || !global || global->size() != 64) {
    return not_a_signature();
  }
  SignatureFile parsed;
  if (starts_with_algorithm(*line, 'E', 'D')) {
    parsed.prehashed = true;
  } else if (!starts_with_algorithm(*line, 'E', 'd')) {
    return make_error("the signature uses an unknown algorithm");
  }
  std::copy_n(line->begin() + 2, 8, parsed.key_id.begin());
  std::copy_n(line->begin() + 10, 64, parsed.signature.begin());
  parsed.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  std::copy_n(global->begin(), 64, parsed.global_signature.begin());
  return parsed;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view pub_file_text) {
  const auto malformed = [] { return make_error("not a minisign public key"); };
  std::vector<std::string_view> lines = lines_of(pub_file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) return malformed();
  auto line = base64_decode(lines[1]);
  if (!line || line->size() != kKeyLineBytes || !starts_with_algorithm(*line, 'E', 'd')) {
    return malformed();
  }
  MinisignPublicKey key;
  std::copy_n(line->begin() + 2, 8, key.key_id.begin());
  std::copy_n(line->begin() + 10, 32, key.ed25519.begin());
  return key;
}

Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_pub_file) {
  auto text = base64_decode(base64_pub_file);
  if (!text) return make_error("not a minisign public key");
  return parse_minisign_public_key(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

Status verify_minisign(const ReadSigned& read, std::string_view signature_text,
                       const MinisignPublicKey& key, const SignedFileWording& wording) {
  if (sodium_init() < 0) return make_error("the signature library cannot start");
  auto parsed = parse_signature_file(signature_text);
  if (!parsed) return std::move(parsed).take_error();
  if (parsed->key_id != key.key_id) {
    return make_error(std::string(wording.name) + " is signed with another key");
  }

  auto message = parsed->prehashed ? blake2b_512(read, wording) : whole_file(read, wording);
  if (!message) return std::move(message).take_error();
  if (!ed25519_verifies(parsed->signature, *message, key)) {
    return make_error(std::string(wording.name) + " does not match its signature");
  }
  // The trusted comment is signed together with the signature, so it cannot be swapped.
  std::vector<std::uint8_t> global_message(parsed->signature.begin(), parsed->signature.end());
  global_message.insert(global_message.end(), parsed->trusted_comment.begin(),
                        parsed->trusted_comment.end());
  if (!ed25519_verifies(parsed->global_signature, global_message, key)) {
    return make_error("the signature's trusted comment does not match");
  }
  return {};
}

}  // namespace varnek
