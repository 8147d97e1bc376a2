// Detached minisign signatures: a cached installer counts as genuine only when the signature
// file beside it ("<installer>.minisig") verifies against the key the updates are signed with.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace varnek::install_audit {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key from the text of a minisign public-key file: a comment line, then the base64 key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view pub_file_text);

// The key as the built-in configuration carries it: base64 of the whole public-key file.
Result<MinisignPublicKey> decode_update_public_key(std::string_view base64_pub_file);

// The file verifies against the signature file's text: the signature (over the file, or over
// its BLAKE2b-512 hash) is by the key, and so is the global signature over the trusted comment.
Status verify_minisign(const std::filesystem::path& file, std::string_view signature_text,
                       const MinisignPublicKey& key);

// verify_minisign with the signature file beside the file, "<file>.minisig".
Status verify_detached_signature(const std::filesystem::path& file, const MinisignPublicKey& key);

}  // namespace varnek::install_audit
