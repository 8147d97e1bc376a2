#include "common/base64.h"

#include <sodium.h>

namespace varnek {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

void base64_append(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t start = out.size();
  // The encoder ends the text with a NUL, which is taken off again.
  const std::size_t room = sodium_base64_ENCODED_LEN(bytes.size(), kVariant);
  out.resize(start + room);
  sodium_bin2base64(out.data() + start, room, bytes.data(), bytes.size(), kVariant);
  out.pop_back();
}

// libsodium's decoder is strict: the padding must be there, the bits under it zero, and nothing
// may stand around the text. It takes no null buffer: the one byte more than any text decodes to
// keeps the buffer of a short text from being empty.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 1);
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        kVariant) != 0) {
    return make_error("invalid base64");
  }
  out.resize(length);
  return out;
}

}  // namespace varnek
