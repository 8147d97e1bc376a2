#include "settings/settings.h"

namespace varnek::settings {

Settings default_settings() {
  return Settings{};
}

Settings clone_settings(const Settings& settings) {
  return settings;  // texts and profiles are values: the copy shares nothing
}

}  // namespace varnek::settings
