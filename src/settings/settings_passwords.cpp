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

Result<std::vector<std::string>> stored_passwords(const Settings& settings) {
  // Sealed together: one key lookup and one draw of nonces for the whole file.
  std::vector<std::string> forms;
  std::vector<std::span<const std::uint8_t>> plains;
  std::vector<std::size_t> sealed_at;
  for_each_password(settings, [&](const std::string& password) {
    if (!password.empty()) {
      plains.push_back(bytes_of(password));
      sealed_at.push_back(forms.size());
    }
    forms.emplace_back();
  });
  // Nothing to seal: the key is neither read nor made.
  if (plains.empty()) return forms;
  Result<std::vector<platform::Bytes>> sealed = platform::protect_data_each(plains);
  if (!sealed) return make_error("cannot protect a password: " + sealed.error());
  for (std::size_t i = 0; i < sealed_at.size(); ++i) {
    std::string& form = forms[sealed_at[i]];
    form.reserve(kProtectedPasswordMarker.size() + ((*sealed)[i].size() + 2) / 3 * 4);
    form = kProtectedPasswordMarker;
    base64_append(form, (*sealed)[i]);
  }
  return forms;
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
