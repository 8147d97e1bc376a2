// Text from outside (logs, server replies, requests) as UTF-8: invalid sequences replaced, never
// rejected; and white space as Unicode defines it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varnek {

struct Utf8Sequence {
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes of a valid sequence, or of the invalid prefix to replace
  bool valid = false;
};

// Decodes the sequence at pos (< text.size()). An invalid one reports the length of its maximal
// prefix that could still have begun a valid sequence (at least 1), the unit replaced by U+FFFD.
Utf8Sequence decode_utf8_at(std::string_view text, std::size_t pos);

// Valid UTF-8 is copied; each maximal invalid subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Unicode's White_Space property.
bool is_unicode_white_space(char32_t c);

// Leading and trailing Unicode white space removed; invalid UTF-8 is never trimmed.
std::string_view trim_unicode_white_space(std::string_view text);

// Empty, or nothing but Unicode white space (text that is not UTF-8 is not blank).
inline bool is_unicode_blank(std::string_view text) {
  return trim_unicode_white_space(text).empty();
}

}  // namespace varnek
