#include "rcon/response_assembly.h"

#include <algorithm>

#include "common/utf8.h"

namespace varnek::rcon {

std::optional<Result<std::string>> ResponseAssembly::add(const CommandResponse& response) {
  if (response.part) {
    // A part that arrives again must not stand in for one still missing.
    if (has_part(response.part->index)) return std::nullopt;
    expected_ = response.part->count;
    multi_part_seen_ = true;
    parts_.push_back({response.part->index, std::string(response.text)});
    if (parts_.size() >= expected_) return std::move(*this).text();
    return std::nullopt;
  }
  parts_.push_back({0, std::string(response.text)});
  if (!multi_part_seen_ || parts_.size() >= expected_) return std::move(*this).text();
  return truncated();
}

Error ResponseAssembly::timed_out() const {
  if (parts_.empty()) return make_error("no response within 3s");
  return truncated();
}

bool ResponseAssembly::has_part(std::uint8_t index) const {
  return std::any_of(parts_.begin(), parts_.end(),
                     [index](const Part& part) { return part.index == index; });
}

Error ResponseAssembly::truncated() const {
  return make_error("response truncated: got " + std::to_string(parts_.size()) + " of " +
                    std::to_string(expected_) + " packets");
}

// Joined before decoding, so that a character split between two parts comes out whole.
std::string ResponseAssembly::text() && {
  std::stable_sort(parts_.begin(), parts_.end(),
                   [](const Part& a, const Part& b) { return a.index < b.index; });
  std::string joined;
  for (const Part& part : parts_) joined.append(part.bytes);
  return utf8_lossy(joined);
}

}  // namespace varnek::rcon
