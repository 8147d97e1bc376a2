// The one object that differs between the product and the end-to-end build.
#include "app_context.h"

namespace varnek::config {

std::string web_base_url() {
  return VARNEK_CONFIG_WEB_BASE_URL;
}

}  // namespace varnek::config
