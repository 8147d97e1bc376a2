// Passwords at rest: in "settings.json" each password is stored as "enc:v1:" followed by the
// base64 of its bytes protected for the current user; in memory it is plain text. A stored
// value without the marker is plain text from a file written before passwords were protected.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings.h"
#include "common/result.h"

namespace varnek::app {

inline constexpr std::string_view kProtectedPasswordMarker = "enc:v1:";

// The empty password stays empty: there is nothing to hide in it.
Result<std::string> protect_password(std::string_view plain);
// A protected value that cannot be unprotected (another user's or machine's, or damaged)
// reads as the empty password.
std::string unprotect_password(std::string_view stored);

// The record with rcon_password and every profile's and srvfs's password in stored form.
Result<Settings> protect_passwords(const Settings& settings);
// The reverse, in place.
void unprotect_passwords(Settings& settings);

}  // namespace varnek::app
