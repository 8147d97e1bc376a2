// plugin:path|* — path text operations for pages. Folder resolution by a base-directory number
// is not offered: no page of this system asks the native side where its folders are.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "shell/call_args.h"
#include "shell/page_commands.h"

namespace varnek::shell {
namespace {

namespace fs = std::filesystem;

bool answer_text(InvokeCall& call, const fs::path& path) {
  call.reply.resolve(nlohmann::json(path.string()).dump());
  return true;
}

Result<fs::path> joined(InvokeCall& call) {
  auto value = arg_value(call, "paths");
  if (!value) return std::move(value).take_error();
  if (!(*value)->is_array())
    return make_error(invalid_args(call, "paths", "expected a list of texts"));
  fs::path out;
  for (const nlohmann::json& part : **value) {
    if (!part.is_string())
      return make_error(invalid_args(call, "paths", "expected a list of texts"));
    out /= part.get<std::string>();
  }
  return out;
}

}  // namespace

bool run_path_command(std::string_view command, InvokeCall& call) {
  if (command == "resolve_directory")
    return reject(call, call.name + " is not supported by this shell");
  if (command == "join" || command == "resolve") {
    auto path = joined(call);
    if (!path) return reject(call, path.error());
    if (command == "join") return answer_text(call, path->lexically_normal());
    std::error_code ec;
    fs::path absolute = fs::absolute(*path, ec);
    if (ec) return reject(call, ec.message());
    return answer_text(call, absolute.lexically_normal());
  }
  auto text = arg_text(call, "path");
  if (!text) return reject(call, text.error());
  const fs::path path(*text);
  if (command == "normalize") return answer_text(call, path.lexically_normal());
  if (command == "is_absolute") {
    call.reply.resolve(path.is_absolute() ? "true" : "false");
    return true;
  }
  if (command == "dirname") {
    if (!path.has_parent_path()) return reject(call, "path does not have a parent");
    return answer_text(call, path.parent_path());
  }
  if (command == "extname") {
    if (!path.has_extension()) return reject(call, "path does not have an extension");
    return answer_text(call, path.extension().string().substr(1));
  }
  if (command == "basename") {
    if (!path.has_filename()) return reject(call, "path does not have a name");
    std::string name = path.filename().string();
    auto ext = arg_optional_text(call, "ext");
    if (!ext) return reject(call, ext.error());
    if (*ext && name.ends_with(**ext)) name.resize(name.size() - (*ext)->size());
    return answer_text(call, name);
  }
  return false;
}

}  // namespace varnek::shell
