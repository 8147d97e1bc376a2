#include "common/json_surrogates.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "common/text_decode.h"

namespace varnek::json {

namespace {

constexpr std::size_t kEscapeLength = 6;  // "\uXXXX"

// The UTF-16 unit of the escape "\uXXXX" at pos, if one stands there.
std::optional<std::uint16_t> escaped_unit(std::string_view text, std::size_t pos) {
  if (pos + kEscapeLength > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') {
    return std::nullopt;
  }
  std::uint16_t unit = 0;
  const char* digits = text.data() + pos + 2;
  const auto [end, error] = std::from_chars(digits, digits + 4, unit, 16);
  if (error != std::errc() || end != digits + 4) return std::nullopt;
  return unit;
}

}  // namespace

std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t escape = text.find('\\', pos);
    if (escape == std::string_view::npos) break;
    out.append(text.substr(pos, escape - pos));
    const std::optional<std::uint16_t> unit = escaped_unit(text, escape);
    if (!unit || (!is_lead_surrogate(*unit) && !is_trail_surrogate(*unit))) {
      // Another escape: it and the character it escapes, so that the second backslash of
      // "\\" never starts an escape of its own.
      const std::size_t length = std::min<std::size_t>(2, text.size() - escape);
      out.append(text.substr(escape, length));
      pos = escape + length;
      continue;
    }
    if (is_lead_surrogate(*unit)) {
      const std::optional<std::uint16_t> next = escaped_unit(text, escape + kEscapeLength);
      if (next && is_trail_surrogate(*next)) {
        out.append(text.substr(escape, 2 * kEscapeLength));
        pos = escape + 2 * kEscapeLength;
        continue;
      }
    }
    out.append("\\ufffd");
    pos = escape + kEscapeLength;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace varnek::json
