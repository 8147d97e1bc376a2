// The objects that differ between the product and the test builds: the web service's base URL,
// the update key and the version.
#include "app_context.h"

namespace varnek::config {

std::string web_base_url() {
  return VARNEK_CONFIG_WEB_BASE_URL;
}

std::string update_public_key() {
  return VARNEK_CONFIG_UPDATE_PUBKEY;
}

std::string app_version() {
  return VARNEK_CONFIG_VERSION;
}

}  // namespace varnek::config
