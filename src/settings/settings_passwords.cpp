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
  // Opened together, as the file they were saved in: its next save keeps their stored form.
  std::vector<std::string*> passwords;
  std::vector<std::vector<std::uint8_t>> sealed;
  for_each_password(settings, [&](std::string& password) {
    if (!password.starts_with(kProtectedPasswordMarker)) return;
    Result<std::vector<std::uint8_t>> bytes =
        base64_decode(std::string_view(password).substr(kProtectedPasswordMarker.size()));
    if (!bytes) {
      password.clear();
      return;
    }
    passwords.push_back(&password);
    sealed.push_back(std::move(bytes).value());
  });
  if (passwords.empty()) return;
  std::vector<std::span<const std::uint8_t>> views(sealed.begin(), sealed.end());
  std::vector<std::optional<platform::Bytes>> plains = platform::unprotect_data_each(views);
  for (std::size_t i = 0; i < passwords.size(); ++i) {
    *passwords[i] = plains[i] ? std::string(plains[i]->begin(), plains[i]->end()) : std::string();
  }
}

}  // namespace varnek::app
