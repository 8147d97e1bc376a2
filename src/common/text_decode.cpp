#include "common/text_decode.h"

#include <cstdint>

#include "common/utf8.h"

namespace varnek {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_lead_surrogate(std::uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_trail_surrogate(std::uint16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The Encoding Standard's shared UTF-16 decoder: a lead surrogate that is not followed by a
// trail one gives U+FFFD and the unit after it is read anew; a lone trail surrogate and a lone
// last byte give U+FFFD.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit_at = [&](std::size_t i) {
    auto first = static_cast<unsigned char>(bytes[i]);
    auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<std::uint16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  };
  const std::size_t whole = bytes.size() & ~std::size_t{1};
  std::size_t i = 0;
  while (i < whole) {
    const std::uint16_t unit = unit_at(i);
    i += 2;
    if (is_lead_surrogate(unit)) {
      if (i < whole && is_trail_surrogate(unit_at(i))) {
        const std::uint16_t trail = unit_at(i);
        i += 2;
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                             (static_cast<char32_t>(trail) - 0xDC00));
      } else {
        append_utf8(out, kReplacement);
      }
    } else if (is_trail_surrogate(unit)) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  if (whole != bytes.size()) append_utf8(out, kReplacement);
  return out;
}

}  // namespace

std::string decode_text(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le:
      return decode_utf16(bytes, false);
    case TextEncoding::Utf16Be:
      return decode_utf16(bytes, true);
    case TextEncoding::Utf8:
      break;
  }
  return utf8_lossy(bytes);
}

std::string decode_text_sniffing(std::string_view bytes, TextEncoding fallback) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return decode_text(bytes.substr(3), TextEncoding::Utf8);
  if (bytes.starts_with("\xFF\xFE")) return decode_text(bytes.substr(2), TextEncoding::Utf16Le);
  if (bytes.starts_with("\xFE\xFF")) return decode_text(bytes.substr(2), TextEncoding::Utf16Be);
  return decode_text(bytes, fallback);
}

}  // namespace varnek
