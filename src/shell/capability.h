// The command authority: which command a page may call, by the calling window's label and the
// page's origin, built once from the configuration's capability set.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/result.h"
#include "shell/app_config.h"
#include "shell/url.h"

namespace varnek::shell {

// A remote page pattern: scheme, host and port exact; an empty or "/" path, or one ending in
// "*", matches every path below it; query and fragment are not looked at.
class RemotePattern {
 public:
  static Result<RemotePattern> compile(std::string_view pattern);
  bool matches(const UrlParts& url) const;

 private:
  UrlParts parts_;
  bool any_path_ = false;
  bool path_prefix_ = false;
};

class CommandAuthority {
 public:
  // Refuses everything: the authority of an application whose set could not be compiled.
  CommandAuthority() = default;
  static Result<CommandAuthority> build(const CapabilitySet& set);

  bool grants(std::string_view name) const;
  // "Command {name} not allowed by ACL" unless the window and the page may call name.
  Status check(std::string_view name, std::string_view window_label,
               std::string_view page_url) const;

 private:
  bool page_allowed(std::string_view page_url) const;

  std::unordered_set<std::string> commands_;
  std::unordered_set<std::string> windows_;
  std::vector<RemotePattern> remote_;
  bool local_ = false;
};

// The page is one of the shell's own embedded pages.
bool is_local_page(std::string_view page_url);

}  // namespace varnek::shell
