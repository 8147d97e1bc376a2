// The update manifest that the web service publishes at its "/downloads/latest.json":
//
//   {"version": "0.6.0", "notes": "What changed",
//    "platforms": {"linux-x86_64": {"url": "https://.../installer", "signature": "<.minisig
//    text>"}}}
//
// "notes" may be absent or null; keys the reader does not know are ignored; a wrong type
// anywhere fails the whole manifest.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/updater/semver.h"

namespace varnek::shell::updater {

struct UpdatePackage {
  std::string url;
  std::string signature;  // the text of the package's minisign signature file
};

struct UpdateManifest {
  std::string version;
  SemVer semver;
  std::optional<std::string> notes;
  std::map<std::string, UpdatePackage, std::less<>> platforms;
};

Result<UpdateManifest> parse_update_manifest(std::string_view text);

// The key under "platforms" of the packages this build installs, such as "linux-x86_64".
std::string_view current_platform_key();

}  // namespace varnek::shell::updater
