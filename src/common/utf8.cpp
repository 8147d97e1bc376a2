#include "common/utf8.h"

#include <cstdint>
#include <optional>

namespace varnek {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The start of the last code point before end, when the bytes there form one.
std::optional<std::size_t> last_sequence_start(std::string_view text, std::size_t end) {
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    const std::size_t start = end - back;
    if ((static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) continue;
    const Utf8Sequence s = decode_utf8_at(text, start);
    if (s.valid && s.length == back) return start;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Utf8Sequence decode_utf8_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) return {0, i, false};
    const std::uint8_t next = byte(pos + i);
    if (next < low || next > high) return {0, i, false};
    low = 0x80;
    high = 0xBF;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {code_point, length, true};
}

// Well-formed stretches are copied whole.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t copied = 0;
  std::size_t pos = 0;
  while (pos < n) {
    if (in[pos] < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Sequence s = decode_utf8_at(bytes, pos);
    if (!s.valid) {
      out.append(bytes.substr(copied, pos - copied));
      out.append(kReplacement);
      copied = pos + s.length;
    }
    pos += s.length;
  }
  out.append(bytes.substr(copied));
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Sequence s = decode_utf8_at(text, begin);
    if (!s.valid || !is_unicode_white_space(s.code_point)) break;
    begin += s.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::optional<std::size_t> start = last_sequence_start(text, end);
    if (!start || *start < begin ||
        !is_unicode_white_space(decode_utf8_at(text, *start).code_point))
      break;
    end = *start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace varnek
