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
// The same for several values at once, each under a fresh nonce of its own: the key is looked
// up and the randomness drawn once for all of them, which is what a whole settings file needs.
Result<std::vector<Bytes>> protect_data_each(std::span<const std::span<const std::uint8_t>> plains);
// Fails for bytes that were not protected for this user or were changed since.
Result<Bytes> unprotect_data(std::span<const std::uint8_t> protected_bytes);

}  // namespace varnek::platform
