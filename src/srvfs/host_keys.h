// The SSH host keys accepted on first use, one line per server address in a text file:
// "{address} {key type} {key in base64}". The first key a server shows is remembered; a later
// different one is refused until its line is removed from the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varnek::srvfs {

struct HostKey {
  std::string type;  // "ssh-ed25519", "ssh-rsa", ...
  std::string blob;  // the key as the server sent it
};

// The type of the key remembered for the address; nothing when none is, or when the file cannot
// be read (check_host_key then says why).
std::optional<std::string> remembered_key_type(const std::filesystem::path& file,
                                               const std::string& address);

// Accepts the key remembered for the address, or remembers a first one (the file is
// replaced atomically). Refuses a different key, and any key when the file cannot be read or
// written. Safe to call from several threads at once.
Status check_host_key(const std::filesystem::path& file, const std::string& address,
                      const HostKey& key);

}  // namespace varnek::srvfs
