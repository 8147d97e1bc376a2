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
#include "settings/settings.h"

namespace varnek::settings {

inline constexpr std::string_view kProtectedPasswordMarker = "enc:v1:";

// Where a password stands in the record. A profile's is told by the profile's id and by how many
// profiles before it have that id, so that it stays the same while other profiles are added,
// replaced or deleted.
struct PasswordPlace {
  enum class Of { RconPassword, Profile, ProfileSrvfs };
  Of of = Of::RconPassword;
  std::string profile_id;
  std::size_t same_id_before = 0;

  bool operator==(const PasswordPlace&) const = default;
};

// A stored form that could not be opened (sealed under a key that cannot be read now, another
// user's or machine's, or damaged) and where it stood. Its password reads as empty, and every
// save writes the form back unchanged while that password stays empty, until the user sets it
// anew: nothing is lost while the key is out of reach.
struct UnopenedPassword {
  PasswordPlace place;
  std::string form;
};

// The stored forms of a record's passwords, one after the other in one text.
struct StoredPasswords {
  struct Span {
    std::size_t start = 0;
    std::size_t size = 0;
  };
  std::string text;
  std::vector<Span> spans;  // where each form stands in text

  std::vector<std::string_view> forms() const;
};

// The stored form of each of the record's passwords, in the order write_settings writes them:
// rcon_password, then each profile's password and its srvfs's. An empty password stands for
// the unopened form of its place, when there is one, and otherwise stays empty: there is nothing
// to hide in it.
Result<StoredPasswords> stored_passwords(const Settings& settings,
                                         std::span<const UnopenedPassword> unopened = {});
// The reverse, in place. A protected value that cannot be unprotected reads as the empty
// password, and is handed back with its place.
std::vector<UnopenedPassword> unprotect_passwords(Settings& settings);
// Those of the unopened passwords whose places the record still holds, empty.
std::vector<UnopenedPassword> still_unopened(const Settings& settings,
                                             std::vector<UnopenedPassword> unopened);

}  // namespace varnek::settings
