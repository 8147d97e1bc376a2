// Protecting bytes for the current user, as secrets are kept at rest: only the same user on the
// same machine gets them back, and any change to the protected bytes is detected.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace varnek::platform {

using Bytes = std::vector<std::uint8_t>;

Result<Bytes> protect_data(std::span<const std::uint8_t> plain);
// Fails for bytes that were not protected for this user or were changed since.
Result<Bytes> unprotect_data(std::span<const std::uint8_t> protected_bytes);

}  // namespace varnek::platform
