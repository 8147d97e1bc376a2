// Decoding bytes from outside (log files) into UTF-8 text with the Encoding Standard's UTF-8,
// UTF-16LE and UTF-16BE decoders: malformed input becomes U+FFFD, decoding never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnek {

// UTF-16 surrogate units: a lead one, and the trail one that must follow it.
inline bool is_lead_surrogate(std::uint16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool is_trail_surrogate(std::uint16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

enum class TextEncoding { Utf8, Utf16Le, Utf16Be };

// The bytes in the one encoding; a byte-order mark is not looked at and stays in the text.
std::string decode_text(std::string_view bytes, TextEncoding encoding);

// A leading byte-order mark (EF BB BF, FF FE, FE FF) chooses the encoding and is dropped;
// without one the bytes are read in the fallback encoding.
std::string decode_text_sniffing(std::string_view bytes, TextEncoding fallback);

}  // namespace varnek
