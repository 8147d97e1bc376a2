// Passwords at rest: in "settings.json" each password is stored as "enc:v1:" followed by the
// base64 of its bytes protected for the current user; in memory it is plain text. A stored
// value without the marker is plain text from a file written before passwords were protected.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "settings/password_place.h"
#include "settings/settings.h"

namespace varnek::settings {

inline constexpr std::string_view kProtectedPasswordMarker = "enc:v1:";

// The stored forms of a record's passwords, one after the other in one text.
struct StoredPasswords {
  struct Span {
    std::size_t start = 0;
    std::size_t size = 0;
  };
  std::string text;
  std::vector<Span> spans;  // where each form stands in text
  // The passwords written back in clear, as they were read, since none could be sealed.
  std::vector<ClearPassword> in_clear;

  std::vector<std::string_view> forms() const;
};

// The stored form of each of the record's passwords, in the order write_settings writes them:
// rcon_password, then each profile's password and its srvfs's. An empty password stands for
// the unopened form of its place, when there is one, and otherwise stays empty: there is nothing
// to hide in it. When the passwords cannot be sealed, and each one is a password of in_clear
// unchanged at its place, they are written as they were read; otherwise that is an error.
Result<StoredPasswords> stored_passwords(const Settings& settings,
                                         std::span<const UnopenedPassword> unopened = {},
                                         std::span<const ClearPassword> in_clear = {});
// The passwords in clear of a record as read, stored forms still in place.
std::vector<ClearPassword> passwords_in_clear(const Settings& settings);
// The reverse, in place. A protected value that cannot be unprotected reads as the empty
// password, and is handed back with its place.
std::vector<UnopenedPassword> unprotect_passwords(Settings& settings);
// Those of the unopened passwords whose places the record still holds, empty.
std::vector<UnopenedPassword> still_unopened(const Settings& settings,
                                             std::vector<UnopenedPassword> unopened);

}  // namespace varnek::settings
