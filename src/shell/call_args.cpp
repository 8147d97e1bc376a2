#include "shell/call_args.h"

#include "common/json_read.h"

namespace varnek::shell {
namespace {

template <class T, class Reader>
Result<T> read_required(const InvokeCall& call, std::string_view key, Reader reader) {
  auto value = arg_value(call, key);
  if (!value) return std::move(value).take_error();
  auto read = reader(**value);
  if (!read) return make_error(invalid_args(call, key, read.error()));
  return std::move(read.value());
}

template <class T, class Reader>
Result<std::optional<T>> read_optional(const InvokeCall& call, std::string_view key,
                                       Reader reader) {
  auto value = arg_optional_value(call, key);
  if (!value) return std::move(value).take_error();
  if (*value == nullptr) return std::optional<T>();
  auto read = reader(**value);
  if (!read) return make_error(invalid_args(call, key, read.error()));
  return std::optional<T>(std::move(read.value()));
}

}  // namespace

std::string invalid_args(const InvokeCall& call, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.name +
         "`: " + std::string(reason);
}

Result<const nlohmann::json*> arg_optional_value(const InvokeCall& call, std::string_view key) {
  if (std::holds_alternative<RawBody>(call.body))
    return make_error(invalid_args(call, key,
                                   "command " + call.name + " expected a value for key " +
                                       std::string(key) +
                                       " but the IPC call used a bytes payload"));
  const nlohmann::json& args = std::get<nlohmann::json>(call.body);
  if (!args.is_object()) return static_cast<const nlohmann::json*>(nullptr);
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return static_cast<const nlohmann::json*>(nullptr);
  return &*it;
}

Result<const nlohmann::json*> arg_value(const InvokeCall& call, std::string_view key) {
  if (std::holds_alternative<RawBody>(call.body)) return arg_optional_value(call, key);
  const nlohmann::json& args = std::get<nlohmann::json>(call.body);
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) return &*it;
  }
  return make_error(invalid_args(
      call, key, "command " + call.name + " missing required key " + std::string(key)));
}

Result<std::string> arg_text(const InvokeCall& call, std::string_view key) {
  return read_required<std::string>(call, key, json::read_string);
}
Result<bool> arg_bool(const InvokeCall& call, std::string_view key) {
  return read_required<bool>(call, key, json::read_bool);
}
Result<double> arg_f64(const InvokeCall& call, std::string_view key) {
  return read_required<double>(call, key, json::read_f64);
}
Result<std::uint16_t> arg_u16(const InvokeCall& call, std::string_view key) {
  return read_required<std::uint16_t>(call, key, json::read_u16);
}
Result<std::uint64_t> arg_u64(const InvokeCall& call, std::string_view key) {
  return read_required<std::uint64_t>(call, key, json::read_u64);
}
Result<std::optional<std::string>> arg_optional_text(const InvokeCall& call, std::string_view key) {
  return read_optional<std::string>(call, key, json::read_string);
}
Result<std::optional<bool>> arg_optional_bool(const InvokeCall& call, std::string_view key) {
  return read_optional<bool>(call, key, json::read_bool);
}

}  // namespace varnek::shell
