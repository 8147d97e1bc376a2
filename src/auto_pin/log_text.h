// How log text is read: split into lines, and numbers parsed the way coordinates are written.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace varnek::auto_pin {

// Lines split at "\n"; a "\r" just before the "\n" is dropped. A last piece without "\n" is a
// line when it is not empty. The views point into text.
std::vector<std::string_view> split_lines(std::string_view text);

// A 64-bit float in decimal notation: optional sign, digits with an optional fraction (either
// side of the point may be empty, not both), optional exponent; also "inf", "infinity" and
// "nan" in any letter case. Nothing else is accepted, not even surrounding blanks. Too large a
// value gives an infinity and too small a one zero, with its sign.
std::optional<double> parse_f64(std::string_view text);

}  // namespace varnek::auto_pin
