// Typed reading of JSON values: lenient in form, strict in values. Error texts follow the forms
// "invalid type: {found}, expected {expected}", "invalid value: {found}, expected {expected}",
// "invalid length {n}, expected {expected}", "missing field `{field}`",
// "duplicate field `{field}`" and "unknown variant `{v}`, expected one of `a`, `b`, ...".
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varnek::json {

using Json = nlohmann::json;

// How a value is named in error texts: `string "8881"`, `integer `70000``, `floating point
// `1.5``, `boolean `true``, `null`, `map`, `sequence`.
std::string describe(const Json& value);

std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
std::string unknown_variant(std::string_view variant,
                            std::initializer_list<std::string_view> expected);

Result<bool> read_bool(const Json& value);
// Any JSON number, integer or fraction.
Result<double> read_f64(const Json& value);
Result<std::string> read_string(const Json& value);
// Integers within the type's range only: a fraction, a negative or too large number fails.
Result<std::uint16_t> read_u16(const Json& value);
Result<std::uint64_t> read_u64(const Json& value);

// The same readers for a value that may be null: null reads as absent.
template <class T>
Result<std::optional<T>> read_nullable(const Json& value, Result<T> (*read)(const Json&)) {
  if (value.is_null()) return std::optional<T>{};
  Result<T> inner = read(value);
  if (!inner) return std::move(inner).take_error();
  return std::optional<T>(std::move(inner).value());
}

}  // namespace varnek::json
