#include "settings/settings_passwords.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/base64.h"
#include "platform/data_protection.h"

namespace varnek::settings {

namespace {

constexpr std::size_t kNoProfile = static_cast<std::size_t>(-1);

// In the order write_settings writes them, each with the index of its profile (kNoProfile for
// rcon_password) and whether it is the profile's srvfs's.
template <class Record, class Visit>
void for_each_password(Record& settings, Visit visit) {
  visit(settings.rcon_password, kNoProfile, false);
  for (std::size_t i = 0; i < settings.rcon_profiles.size(); ++i) {
    visit(settings.rcon_profiles[i].password, i, false);
    visit(settings.rcon_profiles[i].srvfs.password, i, true);
  }
}

PasswordPlace place_of(const Settings& settings, std::size_t profile, bool srvfs) {
  if (profile == kNoProfile) return {};
  const std::vector<RconProfile>& list = settings.rcon_profiles;
  const std::string& id = list[profile].id;
  const auto before =
      std::count_if(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(profile),
                    [&](const RconProfile& p) { return p.id == id; });
  return {srvfs ? PasswordPlace::Of::ProfileSrvfs : PasswordPlace::Of::Profile, id,
          static_cast<std::size_t>(before)};
}

// The password that stands at place in the record, or nullptr when the record has no such place.
const std::string* password_at(const Settings& settings, const PasswordPlace& place) {
  if (place.of == PasswordPlace::Of::RconPassword) return &settings.rcon_password;
  std::size_t seen = 0;
  for (const RconProfile& profile : settings.rcon_profiles) {
    if (profile.id != place.profile_id || seen++ != place.same_id_before) continue;
    return place.of == PasswordPlace::Of::Profile ? &profile.password : &profile.srvfs.password;
  }
  return nullptr;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Each of the record's passwords written as it was read, when each one is a password of
// in_clear unchanged at its place; nothing otherwise.
std::optional<std::vector<ClearPassword>> all_as_read(const Settings& settings,
                                                      std::span<const ClearPassword> in_clear) {
  std::vector<ClearPassword> kept;
  bool unchanged = true;
  for_each_password(settings, [&](const std::string& password, std::size_t profile, bool srvfs) {
    if (password.empty() || !unchanged) return;
    const PasswordPlace place = place_of(settings, profile, srvfs);
    const auto read = std::find_if(in_clear.begin(), in_clear.end(), [&](const ClearPassword& c) {
      return c.place == place && c.text == password;
    });
    unchanged = read != in_clear.end();
    if (unchanged) kept.push_back(*read);
  });
  if (!unchanged) return std::nullopt;
  return kept;
}

}  // namespace

std::vector<std::string_view> StoredPasswords::forms() const {
  std::vector<std::string_view> forms;
  forms.reserve(spans.size());
  for (const Span& span : spans)
    forms.push_back(std::string_view(text).substr(span.start, span.size));
  return forms;
}

Result<StoredPasswords> stored_passwords(const Settings& settings,
                                         std::span<const UnopenedPassword> unopened,
                                         std::span<const ClearPassword> in_clear) {
  std::vector<std::span<const std::uint8_t>> plains;
  for_each_password(settings, [&](const std::string& password, std::size_t, bool) {
    if (!password.empty()) plains.push_back(bytes_of(password));
  });
  StoredPasswords stored;
  std::vector<StoredPasswords::Span> sealed;
  // Sealed together: one key lookup and one draw of nonces for the whole file. With nothing to
  // seal, the key is neither read nor made.
  if (!plains.empty()) {
    sealed.reserve(plains.size());
    Status done = platform::protect_data_each(plains, [&](std::span<const std::uint8_t> form) {
      const std::size_t start = stored.text.size();
      stored.text += kProtectedPasswordMarker;
      base64_append(stored.text, form);
      sealed.push_back({start, stored.text.size() - start});
    });
    if (!done) {
      std::optional<std::vector<ClearPassword>> kept = all_as_read(settings, in_clear);
      if (!kept) return make_error("cannot protect a password: " + done.error());
      stored.text.clear();
      sealed.clear();
      for (std::span<const std::uint8_t> plain : plains) {
        sealed.push_back({stored.text.size(), plain.size()});
        stored.text.append(reinterpret_cast<const char*>(plain.data()), plain.size());
      }
      stored.in_clear = std::move(*kept);
    }
  }
  auto next = sealed.begin();
  for_each_password(settings, [&](const std::string& password, std::size_t profile, bool srvfs) {
    if (!password.empty()) {
      stored.spans.push_back(*next++);
      return;
    }
    StoredPasswords::Span span;
    if (!unopened.empty()) {
      const PasswordPlace place = place_of(settings, profile, srvfs);
      const auto kept = std::find_if(unopened.begin(), unopened.end(),
                                     [&](const UnopenedPassword& u) { return u.place == place; });
      if (kept != unopened.end()) {
        span.start = stored.text.size();
        span.size = kept->form.size();
        stored.text += kept->form;
      }
    }
    stored.spans.push_back(span);
  });
  return stored;
}

std::vector<ClearPassword> passwords_in_clear(const Settings& settings) {
  std::vector<ClearPassword> in_clear;
  for_each_password(settings, [&](const std::string& password, std::size_t profile, bool srvfs) {
    if (!password.empty() && !password.starts_with(kProtectedPasswordMarker)) {
      in_clear.push_back({place_of(settings, profile, srvfs), password});
    }
  });
  return in_clear;
}

std::vector<UnopenedPassword> unprotect_passwords(Settings& settings) {
  // Opened together, as the file they were saved in: its next save keeps their stored form.
  struct Sealed {
    std::string* password;
    std::size_t profile;
    bool srvfs;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Sealed> sealed;
  std::vector<UnopenedPassword> unopened;
  for_each_password(settings, [&](std::string& password, std::size_t profile, bool srvfs) {
    if (!password.starts_with(kProtectedPasswordMarker)) return;
    Result<std::vector<std::uint8_t>> bytes =
        base64_decode(std::string_view(password).substr(kProtectedPasswordMarker.size()));
    if (!bytes) {
      unopened.push_back(
          {place_of(settings, profile, srvfs), std::exchange(password, std::string())});
      return;
    }
    sealed.push_back({&password, profile, srvfs, std::move(bytes).value()});
  });
  if (sealed.empty()) return unopened;
  std::vector<std::span<const std::uint8_t>> views;
  views.reserve(sealed.size());
  for (const Sealed& s : sealed) views.push_back(s.bytes);
  std::vector<std::optional<platform::Bytes>> plains = platform::unprotect_data_each(views);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    std::string& password = *sealed[i].password;
    if (plains[i]) {
      password.assign(plains[i]->begin(), plains[i]->end());
    } else {
      unopened.push_back({place_of(settings, sealed[i].profile, sealed[i].srvfs),
                          std::exchange(password, std::string())});
    }
  }
  return unopened;
}

std::vector<UnopenedPassword> still_unopened(const Settings& settings,
                                             std::vector<UnopenedPassword> unopened) {
  std::erase_if(unopened, [&](const UnopenedPassword& u) {
    const std::string* password = password_at(settings, u.place);
    return password == nullptr || !password->empty();
  });
  return unopened;
}

}  // namespace varnek::settings
