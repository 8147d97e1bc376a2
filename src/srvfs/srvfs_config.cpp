#include "srvfs/srvfs_config.h"

#include <array>

#include "common/json_document.h"
#include "common/json_record.h"

namespace varnek::srvfs {

namespace {

using json::Field;
using json::Json;

constexpr std::array<std::string_view, 4> kProtocolNames = {"local", "ftp", "ftps", "sftp"};

Error unknown_protocol(std::string_view name) {
  return make_error(json::unknown_variant(name, {"local", "ftp", "ftps", "sftp"}));
}

// A unit variant, given as its name or externally tagged as {"<name>": null}.
Result<SrvFsProtocol> read_protocol(const Json& value) {
  if (value.is_string()) {
    const auto& name = value.get_ref<const std::string&>();
    if (auto protocol = srvfs_protocol_from_name(name)) return *protocol;
    return unknown_protocol(name);
  }
  if (value.is_object()) {
    if (value.size() != 1) return make_error(json::invalid_value(value, "map with a single key"));
    const auto tag = value.begin();
    auto protocol = srvfs_protocol_from_name(tag.key());
    if (!protocol) return unknown_protocol(tag.key());
    if (json::is_repeated(tag.value())) return make_error(json::duplicate_field(tag.key()));
    if (!tag.value().is_null()) return make_error(json::invalid_type(tag.value(), "unit"));
    return *protocol;
  }
  return make_error(json::invalid_type(value, "string or map"));
}

const std::array<Field<SrvFsConfig>, 6> kFields = {{
    {"protocol",
     [](const Json& v, SrvFsConfig& c) { return json::assign(read_protocol(v), c.protocol); }},
    {"log_dir",
     [](const Json& v, SrvFsConfig& c) { return json::assign(json::read_string(v), c.log_dir); }},
    {"host",
     [](const Json& v, SrvFsConfig& c) { return json::assign(json::read_string(v), c.host); }},
    {"port", [](const Json& v, SrvFsConfig& c) { return json::assign(json::read_u16(v), c.port); }},
    {"user",
     [](const Json& v, SrvFsConfig& c) { return json::assign(json::read_string(v), c.user); }},
    {"password",
     [](const Json& v, SrvFsConfig& c) { return json::assign(json::read_string(v), c.password); }},
}};

}  // namespace

std::string_view protocol_name(SrvFsProtocol protocol) {
  return kProtocolNames[static_cast<std::size_t>(protocol)];
}

std::optional<SrvFsProtocol> srvfs_protocol_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kProtocolNames.size(); ++i) {
    if (kProtocolNames[i] == name) return static_cast<SrvFsProtocol>(i);
  }
  return std::nullopt;
}

Result<SrvFsConfig> srvfs_config_from_value(const nlohmann::json& value) {
  return json::read_record(value, "SrvFsConfig", kFields, SrvFsConfig{});
}

void write_srvfs_config(json::JsonWriter& writer, const SrvFsConfig& config,
                        std::string_view password) {
  writer.begin_object();
  writer.key("protocol").string(protocol_name(config.protocol));
  writer.key("log_dir").string(config.log_dir);
  writer.key("host").string(config.host);
  writer.key("port").unsigned_integer(config.port);
  writer.key("user").string(config.user);
  writer.key("password").string(password);
  writer.end_object();
}

}  // namespace varnek::srvfs
