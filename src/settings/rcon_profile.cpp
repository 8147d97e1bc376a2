#include "settings/rcon_profile.h"

#include <array>

#include "common/json_record.h"

namespace varnek::settings {

namespace {

using json::Field;
using json::Json;
using json::Missing;

const std::array<Field<RconProfile>, 6> kFields = {{
    {"id", [](const Json& v, RconProfile& p) { return json::assign(json::read_string(v), p.id); },
     Missing::Fails},
    {"name",
     [](const Json& v, RconProfile& p) { return json::assign(json::read_string(v), p.name); },
     Missing::Fails},
    {"host",
     [](const Json& v, RconProfile& p) { return json::assign(json::read_string(v), p.host); },
     Missing::Fails},
    {"port", [](const Json& v, RconProfile& p) { return json::assign(json::read_u16(v), p.port); },
     Missing::Fails},
    {"password",
     [](const Json& v, RconProfile& p) { return json::assign(json::read_string(v), p.password); },
     Missing::Fails},
    {"srvfs",
     [](const Json& v, RconProfile& p) {
       return json::assign(srvfs::srvfs_config_from_value(v), p.srvfs);
     }},
}};

void write_profile(json::JsonWriter& writer, const RconProfile& profile,
                   PasswordFields& passwords) {
  writer.begin_object();
  writer.key("id").string(profile.id);
  writer.key("name").string(profile.name);
  writer.key("host").string(profile.host);
  writer.key("port").unsigned_integer(profile.port);
  writer.key("password").string(passwords.next(profile.password));
  writer.key("srvfs");
  srvfs::write_srvfs_config(writer, profile.srvfs, passwords.next(profile.srvfs.password));
  writer.end_object();
}

}  // namespace

Result<RconProfile> rcon_profile_from_value(const nlohmann::json& value) {
  return json::read_record(value, "RconProfile", kFields, RconProfile{});
}

Result<std::vector<RconProfile>> deserialize_rcon_profile_list(const nlohmann::json& value) {
  if (!value.is_array()) return make_error(json::invalid_type(value, "a sequence"));
  std::vector<RconProfile> list;
  list.reserve(value.size());
  for (const Json& item : value) {
    Result<RconProfile> profile = rcon_profile_from_value(item);
    if (!profile) return std::move(profile).take_error();
    list.push_back(std::move(profile).value());
  }
  return list;
}

void write_rcon_profile_list(json::JsonWriter& writer, const std::vector<RconProfile>& list,
                             PasswordFields& passwords) {
  writer.begin_array();
  for (const RconProfile& profile : list) write_profile(writer, profile, passwords);
  writer.end_array();
}

std::string serialize_rcon_profile_list(const std::vector<RconProfile>& list) {
  json::JsonWriter writer;
  PasswordFields as_held;
  write_rcon_profile_list(writer, list, as_held);
  return writer.take();
}

std::vector<RconProfile> clone_rcon_profile_list(const std::vector<RconProfile>& list) {
  return list;  // every member is a value: the copy is deep
}

const RconProfile* find_profile(const std::vector<RconProfile>& list, std::string_view id) {
  for (const RconProfile& profile : list) {
    if (profile.id == id) return &profile;
  }
  return nullptr;
}

}  // namespace varnek::settings
