#include "settings/settings_passwords.h"

#include <span>
#include <vector>

#include "common/base64.h"
#include "platform/data_protection.h"

namespace varnek::app {

namespace {

// In the order write_settings writes them.
template <class Record, class Visit>
void for_each_password(Record& settings, Visit visit) {
  visit(settings.rcon_password);
  for (auto& profile : settings.rcon_profiles) {
    visit(profile.password);
    visit(profile.srvfs.password);
  }
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<std::string_view> StoredPasswords::forms() const {
  std::vector<std::string_view> forms;
  forms.reserve(ends.size());
  std::size_t start = 0;
  for (std::size_t end : ends) {
    forms.push_back(std::string_view(text).substr(start, end - start));
    start = end;
  }
  return forms;
}

Result<StoredPasswords> stored_passwords(const Settings& settings) {
  std::vector<std::span<const std::uint8_t>> plains;
  for_each_password(settings, [&](const std::string& password) {
    if (!password.empty()) plains.push_back(bytes_of(password));
  });
  StoredPasswords stored;
  std::vector<std::size_t> sealed_ends;
  // Sealed together: one key lookup and one draw of nonces for the whole file. With nothing to
  // seal, the key is neither read nor made.
  if (!plains.empty()) {
    sealed_ends.reserve(plains.size());
    Status sealed = platform::protect_data_each(plains, [&](std::span<const std::uint8_t> form) {
      stored.text += kProtectedPasswordMarker;
      base64_append(stored.text, form);
      sealed_ends.push_back(stored.text.size());
    });
    if (!sealed) return make_error("cannot protect a password: " + sealed.error());
  }
  // An empty password has an empty form: it ends where the form before it ends.
  std::size_t end = 0;
  auto next = sealed_ends.begin();
  for_each_password(settings, [&](const std::string& password) {
    if (!password.empty()) end = *next++;
    stored.ends.push_back(end);
  });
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
