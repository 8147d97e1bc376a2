#include "shell/updater/semver.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/ascii.h"

namespace varnek::shell::updater {
namespace {

bool is_identifier_char(char c) {
  return ascii::is_alnum(c) || c == '-';
}

std::optional<std::uint64_t> numeric(std::string_view text) {
  if (!ascii::all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool valid_identifiers(const std::vector<std::string_view>& identifiers, bool numeric_rule) {
  return std::all_of(identifiers.begin(), identifiers.end(), [&](std::string_view id) {
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
    // A numeric pre-release identifier must not have leading zeros; build identifiers may.
    return !numeric_rule || !ascii::all_digits(id) || numeric(id).has_value();
  });
}

int compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = ascii::all_digits(a);
  const bool b_numeric = ascii::all_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  }
  // Numeric identifiers have a lower precedence than alphanumeric ones.
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  return a.compare(b);
}

template <class T>
int three_way(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  auto invalid = [&] {
    return make_error("not a semantic version: \"" + std::string(text) + "\"");
  };
  std::string_view rest = text;
  SemVer version;
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (!valid_identifiers(split(build, '.'), false)) return invalid();
    version.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    std::vector<std::string_view> pre = split(rest.substr(dash + 1), '.');
    if (!valid_identifiers(pre, true)) return invalid();
    version.pre_release.assign(pre.begin(), pre.end());
    rest = rest.substr(0, dash);
  }
  std::vector<std::string_view> core = split(rest, '.');
  if (core.size() != 3) return invalid();
  auto major = numeric(core[0]);
  auto minor = numeric(core[1]);
  auto patch = numeric(core[2]);
  if (!major || !minor || !patch) return invalid();
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_precedence(const SemVer& a, const SemVer& b) {
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  // A pre-release comes before its release.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return three_way(a.pre_release.empty(), b.pre_release.empty());
  }
  const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (int c = compare_identifier(a.pre_release[i], b.pre_release[i])) return c < 0 ? -1 : 1;
  }
  return three_way(a.pre_release.size(), b.pre_release.size());
}

}  // namespace varnek::shell::updater
