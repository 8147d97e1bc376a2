// The tests' stand-in: deterministic, so that protected files can be compared byte for byte,
// yet never the plain bytes, so that a test tells protected from plain text.
#include "platform/data_protection.h"

#include <algorithm>
#include <string_view>

namespace varnek::platform {

namespace {

constexpr std::string_view kMagic = "headless-protected:";
constexpr std::uint8_t kMask = 0x5A;

}  // namespace

Result<Bytes> protect_data(std::span<const std::uint8_t> plain) {
  Bytes out(kMagic.begin(), kMagic.end());
  for (std::uint8_t byte : plain) out.push_back(byte ^ kMask);
  return out;
}

Status protect_data_each(std::span<const std::span<const std::uint8_t>> plains,
                         const std::function<void(std::span<const std::uint8_t>)>& take) {
  for (std::span<const std::uint8_t> plain : plains) take(*protect_data(plain));
  return {};
}

Result<Bytes> unprotect_data(std::span<const std::uint8_t> protected_bytes) {
  if (protected_bytes.size() < kMagic.size() ||
      !std::equal(kMagic.begin(), kMagic.end(), protected_bytes.begin())) {
    return make_error("the data was not protected for this user");
  }
  Bytes out;
  for (std::uint8_t byte : protected_bytes.subspan(kMagic.size())) out.push_back(byte ^ kMask);
  return out;
}

std::vector<std::optional<Bytes>> unprotect_data_each(
    std::span<const std::span<const std::uint8_t>> protected_values) {
  std::vector<std::optional<Bytes>> plains;
  for (std::span<const std::uint8_t> value : protected_values) {
    Result<Bytes> plain = unprotect_data(value);
    plains.push_back(plain ? std::optional<Bytes>(std::move(plain).value()) : std::nullopt);
  }
  return plains;
}

}  // namespace varnek::platform
