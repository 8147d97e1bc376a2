// minisign signatures: a file counts as signed only when its signature (over the file, or over
// its BLAKE2b-512 hash) is by the trusted key, and so is the global signature over that
// signature and the trusted comment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varnek {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> ed25519{};
};

// The key from the text of a minisign public-key file: an untrusted comment line, then base64
// of "Ed", the key id and the Ed25519 key.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view pub_file_text);

// The key as configurations carry it: base64 of the whole public-key file.
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_pub_file);

// How the errors about the signed file name it.
struct SignedFileWording {
  std::string_view name = "the file";  // as in "<name> does not match its signature"
  std::string_view unreadable = "cannot read the file";
};

// A signature file is four short lines; anything much larger is not one.
inline constexpr std::size_t kMaxMinisignSignatureFile = 4096;

// The signed file's bytes from offset on, at most limit: fewer only at its end. The caller
// opens the file, so that what it accepts as a file is decided in one place.
using ReadSigned = std::function<Result<std::string>(std::uint64_t offset, std::size_t limit)>;

// The file verifies against the signature file's text: the signature line ("ED" over the
// file's BLAKE2b-512 hash, or legacy "Ed" over the file itself) carries the key's id and is by
// the key, and so is the global signature over that signature and the trusted comment.
Status verify_minisign(const ReadSigned& read, std::string_view signature_text,
                       const MinisignPublicKey& key, const SignedFileWording& wording = {});

}  // namespace varnek
