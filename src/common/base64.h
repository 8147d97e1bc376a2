// Base64 with the standard alphabet and padding (RFC 4648, section 4).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace varnek {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Appends the encoding to out, growing it once.
void base64_append(std::string& out, std::span<const std::uint8_t> bytes);
// Accepts only the canonical form: padded to a multiple of four, no white space.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace varnek
