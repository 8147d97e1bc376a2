// The text of a system error number, as every error of the platform layer carries it: the
// system's message followed by " (os error N)".
#pragma once

#include <string>

namespace varnek::platform {

// "Connection refused (os error 111)"
std::string os_error_text(int error_number);

}  // namespace varnek::platform
