#include "shell/updater/update_manifest.h"

#include "common/json_document.h"
#include "common/json_read.h"

namespace varnek::shell::updater {
namespace {

using json::Json;

Error invalid(std::string_view where, const std::string& reason) {
  std::string text = "the update manifest is invalid: ";
  if (!where.empty()) text += std::string(where) + ": ";
  return make_error(text + reason);
}

// A field of the object at where; a fault of its value names the field, as a missing or
// repeated one does.
Result<std::string> required_string(const Json& object, std::string_view where,
                                    std::string_view key) {
  auto found = object.find(key);
  if (found == object.end()) return invalid(where, json::missing_field(key));
  if (json::is_repeated(*found)) return invalid(where, json::duplicate_field(key));
  auto text = json::read_string(*found);
  if (!text) return invalid(where, text.error() + " in field `" + std::string(key) + "`");
  return text;
}

Result<UpdatePackage> read_package(const std::string& platform, const Json& value) {
  const std::string where = "platforms." + platform;
  if (json::is_repeated(value)) return invalid("platforms", json::duplicate_field(platform));
  if (!value.is_object()) return invalid(where, json::invalid_type(value, "a package"));
  auto url = required_string(value, where, "url");
  if (!url) return std::move(url).take_error();
  auto signature = required_string(value, where, "signature");
  if (!signature) return std::move(signature).take_error();
  return UpdatePackage{std::move(*url), std::move(*signature)};
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view text) {
  auto document = json::parse_document(text);
  if (!document) return invalid("", document.error());
  const Json& root = *document;
  if (!root.is_object()) return invalid("", json::invalid_type(root, "an update manifest"));

  UpdateManifest manifest;
  auto version = required_string(root, "", "version");
  if (!version) return std::move(version).take_error();
  auto semver = parse_semver(*version);
  if (!semver) return invalid("version", semver.error());
  manifest.version = std::move(*version);
  manifest.semver = std::move(*semver);

  if (auto notes = root.find("notes"); notes != root.end()) {
    if (json::is_repeated(*notes)) return invalid("", json::duplicate_field("notes"));
    auto read = json::read_nullable(*notes, &json::read_string);
    if (!read) return invalid("notes", read.error());
    manifest.notes = std::move(*read);
  }

  auto platforms = root.find("platforms");
  if (platforms == root.end()) return invalid("", json::missing_field("platforms"));
  if (json::is_repeated(*platforms)) return invalid("", json::duplicate_field("platforms"));
  if (!platforms->is_object()) {
    return invalid("platforms", json::invalid_type(*platforms, "a map of packages"));
  }
  for (const auto& [platform, value] : platforms->items()) {
    auto package = read_package(platform, value);
    if (!package) return std::move(package).take_error();
    manifest.platforms.emplace(platform, std::move(*package));
  }
  return manifest;
}

std::string_view current_platform_key() {
#if defined(__linux__) && defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
  return "linux-aarch64";
#else
#error "no update platform key is defined for this target"
#endif
}

}  // namespace varnek::shell::updater
