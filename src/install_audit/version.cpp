#include "install_audit/version.h"

#include <limits>

namespace varnek::install_audit {

namespace {

std::uint32_t parse_part(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

VersionNumbers parse_version(std::string_view text) {
  VersionNumbers numbers{};
  std::size_t index = 0;
  for (;;) {
    std::size_t dot = text.find('.');
    numbers[index++] = parse_part(text.substr(0, dot));
    if (dot == std::string_view::npos || index == numbers.size()) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

bool is_newer_version(std::string_view a, std::string_view b) {
  return parse_version(a) > parse_version(b);
}

std::string file_version_text(std::uint32_t version_ms, std::uint32_t version_ls) {
  std::string text = std::to_string(version_ms >> 16) + "." + std::to_string(version_ms & 0xFFFF) +
                     "." + std::to_string(version_ls >> 16);
  if ((version_ls & 0xFFFF) != 0) text += "." + std::to_string(version_ls & 0xFFFF);
  return text;
}

}  // namespace varnek::install_audit
