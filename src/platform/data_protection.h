// Protecting bytes for the current user, as secrets are kept at rest: only the same user on the
// same machine gets them back, and any change to the protected bytes is detected.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"

namespace varnek::platform {

using Bytes = std::vector<std::uint8_t>;

Result<Bytes> protect_data(std::span<const std::uint8_t> plain);
// The values of a file that is saved whole, at once. A value that stands unchanged where it
// stood in the last file saved or read whole keeps the form it had there, as a browser keeps
// the stored form of a login that was not edited: saving again after a change elsewhere costs
// no encryption for it, and the forms of one file stay all different. Every other value is
// protected anew under a fresh nonce of its own. The forms are handed to take in order, each
// valid during its call only; on an error take is not called at all.
Status protect_data_each(std::span<const std::span<const std::uint8_t>> plains,
                         const std::function<void(std::span<const std::uint8_t>)>& take);
// Fails for bytes that were not protected for this user or were changed since.
Result<Bytes> unprotect_data(std::span<const std::uint8_t> protected_bytes);
// The values of a file read whole, in their order there: each plain, or empty where
// unprotect_data fails.
std::vector<std::optional<Bytes>> unprotect_data_each(
    std::span<const std::span<const std::uint8_t>> protected_values);

}  // namespace varnek::platform
