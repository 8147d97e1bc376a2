// The SSH host keys accepted on first use, one line per key in a text file:
// "{address} {key type} {key in base64}". The first key a server shows is remembered; a later
// different one is refused until its line is removed from the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace varnek::srvfs {

struct HostKey {
  std::string type;  // "ssh-ed25519", "ssh-rsa", ...
  std::string blob;  // the key as the server sent it
};

// The type a key blob names at its start (RFC 4253, section 6.6): "ssh-rsa" for an RSA key,
// whichever signature algorithm the server makes with it.
std::optional<std::string> blob_key_type(std::string_view blob);

// The types of the keys remembered for the address, in the file's order; nothing when none is,
// or when the file cannot be read (check_host_key then says why).
std::vector<std::string> remembered_key_types(const std::filesystem::path& file,
                                              const std::string& address);

// Accepts a key remembered for the address, or remembers a first one (the file is replaced
// atomically). Refuses a different key of a remembered type, a key of another type than those
// remembered (it cannot be checked against them), and any key when the file cannot be read or
// written. Safe to call from several threads at once.
Status check_host_key(const std::filesystem::path& file, const std::string& address,
                      const HostKey& key);

}  // namespace varnek::srvfs
