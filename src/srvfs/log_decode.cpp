#include "srvfs/log_decode.h"

#include <algorithm>

#include "common/text_decode.h"

namespace varnek::srvfs {

std::string decode_log_bytes(std::string_view bytes) {
  const std::size_t n = bytes.size();
  if (n < 2) return decode_text(bytes, TextEncoding::Utf8);
  // A mark at the start decides; a second mark right after it decides again.
  if (bytes.starts_with("\xFE\xFF")) {
    return decode_text_sniffing(bytes.substr(2), TextEncoding::Utf16Be);
  }
  if (bytes.starts_with("\xFF\xFE")) {
    return decode_text_sniffing(bytes.substr(2), TextEncoding::Utf16Le);
  }
  if (n < 8) return decode_text(bytes, TextEncoding::Utf8);

  const std::size_t sample = std::min<std::size_t>(n, 512);
  std::size_t zero_odd = 0;
  std::size_t zero_even = 0;
  for (std::size_t i = 0; i < sample; ++i) {
    if (bytes[i] != '\0') continue;
    (i % 2 == 1 ? zero_odd : zero_even) += 1;
  }
  const std::size_t half = sample / 2;
  if (4 * zero_odd > half) return decode_text_sniffing(bytes, TextEncoding::Utf16Le);
  if (4 * zero_even > half) return decode_text_sniffing(bytes, TextEncoding::Utf16Be);
  return decode_text(bytes, TextEncoding::Utf8);
}

std::string decode_window(std::uint64_t start, std::string_view bytes) {
  if (start == 0) return decode_log_bytes(bytes);
  return decode_text_sniffing(bytes, TextEncoding::Utf16Le);
}

}  // namespace varnek::srvfs
