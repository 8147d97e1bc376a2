// Times in listings, as UTC text.
#pragma once

#include <cstdint>
#include <string>

namespace varnek::srvfs {

// Seconds since 1970-01-01 00:00:00 UTC (no leap seconds) as YYYY-MM-DDTHH:MM:SSZ, the year
// with at least four digits. A time past the end of year 32767 reads as its last second.
std::string format_utc_timestamp(std::uint64_t seconds);

}  // namespace varnek::srvfs
