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
// side of the point may be empty, not both), optional exponent. Nothing else is accepted, not
// even surrounding blanks. Too large a value gives an infinity and too small a one zero, with
// its sign. This is how the tailer reads coordinates.
std::optional<double> parse_decimal_f64(std::string_view text);

// parse_decimal_f64, and also "inf", "infinity" and "nan" in any letter case, with an optional
// sign. The log validation counts such a line as a match.
std::optional<double> parse_f64(std::string_view text);

}  // namespace varnek::auto_pin
