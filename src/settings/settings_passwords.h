// Passwords at rest: in "settings.json" each password is stored as "enc:v1:" followed by the
// base64 of its bytes protected for the current user; in memory it is plain text. A stored
// value without the marker is plain text from a file written before passwords were protected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "settings/settings.h"

namespace varnek::app {

inline constexpr std::string_view kProtectedPasswordMarker = "enc:v1:";

// The stored forms of a record's passwords, one after the other in one text.
struct StoredPasswords {
  std::string text;
  std::vector<std::size_t> ends;  // where each form ends in text

  std::vector<std::string_view> forms() const;
};

// The stored form of each of the record's passwords, in the order write_settings writes them:
// rcon_password, then each profile's password and its srvfs's. The empty password stays empty:
// there is nothing to hide in it.
Result<StoredPasswords> stored_passwords(const Settings& settings);
// The reverse, in place. A protected value that cannot be unprotected (another user's or
// machine's, or damaged) reads as the empty password.
void unprotect_passwords(Settings& settings);

}  // namespace varnek::app
