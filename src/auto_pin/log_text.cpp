#include "auto_pin/log_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/ascii.h"

namespace varnek::auto_pin {

namespace {

using ascii::is_digit;

// Checks the decimal grammar and finds where the value's magnitude lies: the power of ten of
// its leading significant digit, plus one (so 0.05 gives -1 and 123 gives 3).
bool decimal_form(std::string_view text, long long& magnitude) {
  std::size_t i = 0;
  std::size_t int_digits = 0;
  std::size_t frac_digits = 0;
  long long leading = 0;  // significant integer digits
  long long frac_zeros = 0;
  bool significant = false;
  while (i < text.size() && is_digit(text[i])) {
    if (text[i] != '0' || significant) {
      significant = true;
      ++leading;
    }
    ++int_digits;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      if (!significant) {
        if (text[i] == '0') {
          ++frac_zeros;
        } else {
          significant = true;
        }
      }
      ++frac_digits;
      ++i;
    }
  }
  if (int_digits + frac_digits == 0) return false;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t exp_start = i;
    while (i < text.size() && is_digit(text[i])) {
      // Saturate: any exponent this large already decides the outcome.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == exp_start) return false;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return false;
  magnitude = (leading > 0 ? leading : -frac_zeros) + exponent;
  return true;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<double> parse_decimal_f64(std::string_view text) {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
  long long magnitude = 0;
  if (!decimal_form(digits, magnitude)) return std::nullopt;
  double value = 0.0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<double> parse_f64(std::string_view text) {
  std::string_view name = text;
  const bool negative = !name.empty() && name.front() == '-';
  if (!name.empty() && (name.front() == '+' || negative)) name.remove_prefix(1);
  if (ascii::equal_ignoring_case(name, "inf") || ascii::equal_ignoring_case(name, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (ascii::equal_ignoring_case(name, "nan")) return std::numeric_limits<double>::quiet_NaN();
  return parse_decimal_f64(text);
}

}  // namespace varnek::auto_pin
