// How much of a folder's listing a backend takes in: far more than a server's log folder holds,
// and a bound on what a server that never ends its listing can make this process keep.
#pragma once

#include <cstddef>
#include <string>

namespace varnek::srvfs {

inline constexpr std::size_t kMaxListingBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxListingEntries = 100'000;

inline std::string listing_too_long() {
  return "the listing is longer than " + std::to_string(kMaxListingBytes) + " bytes";
}

inline std::string listing_too_many_entries() {
  return "the listing has more than " + std::to_string(kMaxListingEntries) + " entries";
}

}  // namespace varnek::srvfs
