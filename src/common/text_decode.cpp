#include "common/text_decode.h"

#include <cstdint>

#include "common/utf8.h"

namespace varnek {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes c as UTF-8 at out; answers the position after it.
char* put_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The Encoding Standard's shared UTF-16 decoder: a lead surrogate that is not followed by a
// trail one gives U+FFFD and the unit after it is read anew; a lone trail surrogate and a lone
// last byte give U+FFFD. The output is written in place, never grown byte by byte.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() & ~std::size_t{1};
  // No unit gives more than three bytes per two read, a pair four per four.
  std::string out(whole / 2 * 3 + 3, '\0');
  char* put = out.data();
  auto unit_at = [&](std::size_t i) {
    return static_cast<std::uint16_t>(big_endian ? (in[i] << 8) | in[i + 1]
                                                 : (in[i + 1] << 8) | in[i]);
  };
  std::size_t i = 0;
  while (i < whole) {
    const std::uint16_t unit = unit_at(i);
    i += 2;
    if (unit < 0x80) {
      *put++ = static_cast<char>(unit);
    } else if (is_lead_surrogate(unit)) {
      if (i < whole && is_trail_surrogate(unit_at(i))) {
        const std::uint16_t trail = unit_at(i);
        i += 2;
        put = put_utf8(put, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(trail) - 0xDC00));
      } else {
        put = put_utf8(put, kReplacement);
      }
    } else if (is_trail_surrogate(unit)) {
      put = put_utf8(put, kReplacement);
    } else {
      put = put_utf8(put, unit);
    }
  }
  if (whole != bytes.size()) put = put_utf8(put, kReplacement);
  out.resize(static_cast<std::size_t>(put - out.data()));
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
