// Where a password stands in the settings record, and a stored form kept for its place.
#pragma once

#include <cstddef>
#include <string>

namespace varnek::settings {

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

// A password that the file held in clear (written before passwords were protected, or by hand)
// and where it stood. Every save seals it; while no key can be used, a save writes it back as it
// was read, as long as it is unchanged, so that the rest of the record can still be saved: it
// is not put in clear anew, it stays where the user left it.
struct ClearPassword {
  PasswordPlace place;
  std::string text;
};

}  // namespace varnek::settings
