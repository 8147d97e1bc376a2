// Typed reading of JSON values: lenient in form, strict in values. Error texts follow the forms
// "invalid type: {found}, expected {expected}", "invalid value: {found}, expected {expected}",
// "invalid length {n}, expected {expected}", "missing field `{field}`" and
// "duplicate field `{field}`".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace varnek::json {

using Json = nlohmann::json;

// How a value is named in error texts: `string "8881"`, `integer `70000``, `floating point
// `1.5``, `boolean `true``, `null`, `map`, `sequence`.
std::string describe(const Json& value);

std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);

Result<bool> read_bool(const Json& value);
Result<double> read_f64(const Json& value);
Result<std::string> read_string(const Json& value);
Result<std::uint16_t> read_u16(const Json& value);
Result<std::uint64_t> read_u64(const Json& value);

}  // namespace varnek::json
