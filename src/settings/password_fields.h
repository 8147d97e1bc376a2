// What stands in each password field as a record is written: the password as held (the replies),
// or, in "settings.json", the stored form made for it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace varnek::settings {

class PasswordFields {
 public:
  // Every field holds its password as it is.
  PasswordFields() = default;
  // The fields hold, in the record's order, the given forms in place of their passwords.
  explicit PasswordFields(std::span<const std::string_view> stored_forms) : forms_(stored_forms) {}

  // The text of the next field, whose password is password. A field for which no stored form is
  // left is written empty: it never falls back to the password.
  std::string_view next(std::string_view password);
  // True unless stored forms were given and the fields did not take exactly all of them.
  bool all_stored() const { return !forms_ || (!overran_ && forms_->empty()); }

 private:
  // The stored forms not yet written.
  std::optional<std::span<const std::string_view>> forms_;
  bool overran_ = false;
};

}  // namespace varnek::settings
