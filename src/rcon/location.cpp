#include "rcon/location.h"

#include <charconv>
#include <limits>
#include <string>

namespace varnek::rcon {

namespace {

// A magnitude beyond the double range reads as an infinity, one below it as zero, as a
// correctly rounding parser gives them.
double out_of_range_value(std::string_view text) {
  const bool negative = text.front() == '-';
  const std::string_view integer = text.substr(0, text.find('.'));
  const bool large = integer.find_first_of("123456789") != std::string_view::npos;
  const double magnitude = large ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

// The whole text as one number; the pattern lets through digits that are not ASCII, which do
// not parse.
std::optional<double> parse_number(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  double value = 0.0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return out_of_range_value(*text);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<RconPosition> find_location(const Regex& pattern, std::string_view text,
                                          bool continued) {
  const std::optional<RegexMatch> match =
      continued ? pattern.find_settled(text) : pattern.find(text);
  if (!match) return std::nullopt;
  const std::optional<double> x = parse_number(match->group("x"));
  const std::optional<double> y = parse_number(match->group("y"));
  if (!x || !y) return std::nullopt;
  return RconPosition{*x, *y, parse_number(match->group("z")).value_or(0.0)};
}

}  // namespace varnek::rcon
