#include "install_audit/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/base64.h"

namespace varnek::install_audit {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// A signature file is four short lines; anything much larger is not one.
constexpr std::size_t kMaxSignatureFile = 4096;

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

bool ed25519_verifies(std::span<const std::uint8_t> signature,
                      std::span<const std::uint8_t> message, const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.key.data()) == 0;
}

Result<std::vector<std::uint8_t>> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error("cannot read " + file.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Result<std::array<std::uint8_t, crypto_generichash_BYTES_MAX>> blake2b_512(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error("cannot read " + file.string());
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> chunk(1 << 16);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) return make_error("cannot read " + file.string());
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

// The signed message: the file itself (legacy "Ed") or its hash ("ED").
Result<std::vector<std::uint8_t>> signed_message(const fs::path& file, bool prehashed) {
  if (!prehashed) return read_whole(file);
  auto hash = blake2b_512(file);
  if (!hash) return std::move(hash).take_error();
  return std::vector<std::uint8_t>(hash->begin(), hash->end());
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view pub_file_text) {
  std::vector<std::string_view> lines = lines_of(pub_file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return make_error("not a minisign public key");
  }
  auto bytes = base64_decode(lines[1]);
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return make_error("not a minisign public key");
  }
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Result<MinisignPublicKey> decode_update_public_key(std::string_view base64_pub_file) {
  auto text = base64_decode(base64_pub_file);
  if (!text) return make_error("not a minisign public key");
  return parse_minisign_public_key(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

Status verify_minisign(const fs::path& file, std::string_view signature_text,
                       const MinisignPublicKey& key) {
  if (sodium_init() < 0) return make_error("the signature library cannot start");
  std::vector<std::string_view> lines = lines_of(signature_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return make_error("not a minisign signature");
  }
  auto signature = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != 74 || !global || global->size() != 64) {
    return make_error("not a minisign signature");
  }
  const std::uint8_t* algorithm = signature->data();
  const bool prehashed = algorithm[0] == 'E' && algorithm[1] == 'D';
  if (!prehashed && !(algorithm[0] == 'E' && algorithm[1] == 'd')) {
    return make_error("unknown signature algorithm");
  }
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2)) {
    return make_error("signed with another key");
  }
  std::span<const std::uint8_t> signature_bytes(signature->data() + 10, 64);

  auto message = signed_message(file, prehashed);
  if (!message) return std::move(message).take_error();
  if (!ed25519_verifies(signature_bytes, *message, key)) return make_error("signature mismatch");

  std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  std::vector<std::uint8_t> global_message(signature_bytes.begin(), signature_bytes.end());
  global_message.insert(global_message.end(), trusted.begin(), trusted.end());
  if (!ed25519_verifies(*global, global_message, key)) {
    return make_error("trusted comment signature mismatch");
  }
  return {};
}

Status verify_detached_signature(const fs::path& file, const MinisignPublicKey& key) {
  fs::path signature_file = file;
  signature_file += ".minisig";
  std::ifstream in(signature_file, std::ios::binary);
  if (!in) return make_error("no signature file");
  std::string text(kMaxSignatureFile + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return make_error("no signature file");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxSignatureFile) return make_error("not a minisign signature");
  return verify_minisign(file, text, key);
}

}  // namespace varnek::install_audit
