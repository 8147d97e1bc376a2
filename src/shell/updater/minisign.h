// minisign signatures of downloaded updates. Only the configured key is trusted: a package runs
// only after its signature and the signature over its trusted comment both verify.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace varnek::shell::updater {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> ed25519{};
};

// The key as the configuration carries it: base64 of the whole public-key file, whose second
// line is base64 of "Ed", the key id and the Ed25519 key.
Result<MinisignKey> decode_minisign_key(std::string_view base64_pub_file);

// The file verifies against the signature file's text: the signature line ("ED" over the
// file's BLAKE2b-512 hash, or legacy "Ed" over the file itself) is by the key, and so is the
// global signature over that signature and the trusted comment.
Status verify_minisign(const std::filesystem::path& file, std::string_view signature_file,
                       const MinisignKey& key);

}  // namespace varnek::shell::updater
