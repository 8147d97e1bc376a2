#include "app/white_space.h"

namespace varnek::app {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The white-space character of `length` bytes starting at `at`, if that is one.
bool white_space_at(std::string_view text, std::size_t at, std::size_t length) {
  if (at + length > text.size()) return false;
  auto lead = static_cast<unsigned char>(text[at]);
  bool lead_fits = length == 1   ? lead < 0x80
                   : length == 2 ? (lead & 0xE0) == 0xC0
                                 : (lead & 0xF0) == 0xE0;
  if (!lead_fits) return false;
  char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
  for (std::size_t k = 1; k < length; ++k) {
    auto next = static_cast<unsigned char>(text[at + k]);
    if (!continuation(next)) return false;
    c = (c << 6) | (next & 0x3F);
  }
  return is_white_space(c);
}

// The byte length of the white-space character at the front, or 0.
std::size_t leading_white_space(std::string_view text) {
  for (std::size_t length = 1; length <= 3; ++length) {
    if (white_space_at(text, 0, length)) return length;
  }
  return 0;
}

// The byte length of the white-space character at the end, or 0.
std::size_t trailing_white_space(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    std::size_t at = text.size() - length;
    if (length > 1 && continuation(static_cast<unsigned char>(text[at]))) continue;
    if (white_space_at(text, at, length)) return length;
  }
  return 0;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
  while (std::size_t n = leading_white_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_white_space(text)) text.remove_suffix(n);
  return std::string(text);
}

}  // namespace varnek::app
