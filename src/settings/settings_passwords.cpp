#include "settings/settings_passwords.h"

#include "common/base64.h"
#include "platform/data_protection.h"

namespace varnek::app {

namespace {

template <class Change>
Status for_each_password(Settings& settings, Change change) {
  if (Status status = change(settings.rcon_password); !status) return status;
  for (RconProfile& profile : settings.rcon_profiles) {
    if (Status status = change(profile.password); !status) return status;
    if (Status status = change(profile.srvfs.password); !status) return status;
  }
  return {};
}

}  // namespace

Result<std::string> protect_password(std::string_view plain) {
  if (plain.empty()) return std::string();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(plain.data());
  Result<platform::Bytes> sealed = platform::protect_data({bytes, plain.size()});
  if (!sealed) return make_error("cannot protect a password: " + sealed.error());
  return std::string(kProtectedPasswordMarker) + base64_encode(*sealed);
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
  Status status = for_each_password(stored, [](std::string& password) -> Status {
    Result<std::string> sealed = protect_password(password);
    if (!sealed) return std::move(sealed).take_error();
    password = std::move(sealed).value();
    return {};
  });
  if (!status) return std::move(status).take_error();
  return stored;
}

void unprotect_passwords(Settings& settings) {
  (void)for_each_password(settings, [](std::string& password) -> Status {
    password = unprotect_password(password);
    return {};
  });
}

}  // namespace varnek::app
