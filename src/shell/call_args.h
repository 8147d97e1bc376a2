// Reading a call's arguments, with the dispatcher's argument-error texts:
// "invalid args `{key}` for command `{name}`: {reason}". Each reader answers the whole text,
// ready to reject the call with.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/invoke.h"

namespace varnek::shell {

std::string invalid_args(const InvokeCall& call, std::string_view key, std::string_view reason);

// The value of a required key (exact, case-sensitive), or the missing-key / bytes-payload error.
Result<const nlohmann::json*> arg_value(const InvokeCall& call, std::string_view key);
// An optional key: absent and null read as nullptr.
Result<const nlohmann::json*> arg_optional_value(const InvokeCall& call, std::string_view key);

Result<std::string> arg_text(const InvokeCall& call, std::string_view key);
Result<bool> arg_bool(const InvokeCall& call, std::string_view key);
Result<double> arg_f64(const InvokeCall& call, std::string_view key);
Result<std::uint16_t> arg_u16(const InvokeCall& call, std::string_view key);
Result<std::uint64_t> arg_u64(const InvokeCall& call, std::string_view key);
Result<std::optional<std::string>> arg_optional_text(const InvokeCall& call, std::string_view key);
Result<std::optional<bool>> arg_optional_bool(const InvokeCall& call, std::string_view key);

}  // namespace varnek::shell
