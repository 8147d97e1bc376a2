#include "settings/settings_passwords.h"

#include <span>
#include <vector>

#include "common/base64.h"
#include "platform/data_protection.h"

namespace varnek::app {

namespace {

template <class Visit>
void for_each_password(Settings& settings, Visit visit) {
  visit(settings.rcon_password);
  for (RconProfile& profile : settings.rcon_profiles) {
    visit(profile.password);
    visit(profile.srvfs.password);
  }
}

std::string stored_form(const platform::Bytes& sealed) {
  std::string stored(kProtectedPasswordMarker);
  base64_append(stored, sealed);
  return stored;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Result<std::string> protect_password(std::string_view plain) {
  if (plain.empty()) return std::string();
  Result<platform::Bytes> sealed = platform::protect_data(bytes_of(plain));
  if (!sealed) return make_error("cannot protect a password: " + sealed.error());
  return stored_form(*sealed);
}

std::string unprotect_password(std::string_view stored) {
  if (!stored.starts_with(kProtectedPasswordMarker)) return std::string(stored);
  Result<std::vector<std::uint8_t>> sealed =
      base64_decode(stored.substr(kProtectedPasswordMarker.size()));
  if (!sealed) return std::string();
  Result<platform::Bytes> plain = platform::unprotect_data(*sealed);
  if (!plain) return std::string();
  return std::string(plain->begin(), plain->end());
}

Result<Settings> protect_passwords(const Settings& settings) {
  Settings stored = clone_settings(settings);
  // Sealed together: one key lookup and one draw of nonces for the whole file. The empty
  // password stays empty.
  std::vector<std::string*> passwords;
  for_each_password(stored, [&](std::string& password) {
    if (!password.empty()) passwords.push_back(&password);
  });
  // Nothing to seal: the key is neither read nor made.
  if (passwords.empty()) return stored;
  std::vector<std::span<const std::uint8_t>> plains;
  plains.reserve(passwords.size());
  for (const std::string* password : passwords) plains.push_back(bytes_of(*password));
  Result<std::vector<platform::Bytes>> sealed = platform::protect_data_each(plains);
  if (!sealed) return make_error("cannot protect a password: " + sealed.error());
  for (std::size_t i = 0; i < passwords.size(); ++i) *passwords[i] = stored_form((*sealed)[i]);
  return stored;
}

void unprotect_passwords(Settings& settings) {
  for_each_password(settings,
                    [](std::string& password) { password = unprotect_password(password); });
}

}  // namespace varnek::app
