// Reading the player's coordinates out of the server's answers to "#Location".
#pragma once

#include <optional>
#include <string_view>

#include "common/regex.h"

namespace varnek::rcon {

struct RconPosition {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;  // 0 when the answer gives none
};

// Named groups x, y and optional z; upper-case letters only.
inline constexpr std::string_view kLocationPattern =
    R"(X\s*=\s*(?P<x>-?\d+(?:\.\d+)?)\s+Y\s*=\s*(?P<y>-?\d+(?:\.\d+)?)(?:\s+Z\s*=\s*(?P<z>-?\d+(?:\.\d+)?))?)";

// The first match in text, when x and y parse as numbers; z is 0 unless its group took part
// and parses. continued tells that text is a part of an answer that more parts follow: a match
// that runs into its end may go on in the next part ("Y=222." before "5", "Z=" or "Z=-" before
// a number), so such a match is no location.
std::optional<RconPosition> find_location(const Regex& pattern, std::string_view text,
                                          bool continued = false);

}  // namespace varnek::rcon
