// Semantic versions (semver.org 2.0.0) of the application and of offered updates: an update is
// taken only when its version has a higher precedence than the running one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace varnek::shell::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::string build;                     // kept as read; it takes no part in precedence
};

// MAJOR.MINOR.PATCH with an optional "-pre.release" and "+build"; numbers without leading zeros.
Result<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as a has a lower, the same or a higher precedence than b.
int compare_precedence(const SemVer& a, const SemVer& b);

inline bool is_newer(const SemVer& candidate, const SemVer& current) {
  return compare_precedence(candidate, current) > 0;
}

}  // namespace varnek::shell::updater
