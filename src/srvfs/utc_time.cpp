#include "srvfs/utc_time.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace varnek::srvfs {

std::string format_utc_timestamp(std::uint64_t seconds) {
  using namespace std::chrono;
  // The calendar ends with year 32767; a server's time past it reads as its last second.
  constexpr std::uint64_t kLast = 971'890'963'199;  // 32767-12-31T23:59:59Z
  const sys_seconds at{std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, kLast)))};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace varnek::srvfs
