#include "shell/capability.h"

#include "shell/local_pages.h"

namespace varnek::shell {

Result<RemotePattern> RemotePattern::compile(std::string_view pattern) {
  auto parsed = parse_url(pattern);
  if (!parsed) return make_error("malformed remote pattern: " + std::string(pattern));
  RemotePattern out;
  out.parts_ = std::move(parsed.value());
  if (out.parts_.host.find('*') != std::string::npos)
    return make_error("malformed remote pattern: " + std::string(pattern));
  const std::string& path = out.parts_.path;
  out.any_path_ = path.empty() || path == "/";
  if (!out.any_path_ && path.back() == '*') {
    out.path_prefix_ = true;
    out.parts_.path.pop_back();
  }
  return out;
}

bool RemotePattern::matches(const UrlParts& url) const {
  if (url.scheme != parts_.scheme || url.host != parts_.host || url.port != parts_.port)
    return false;
  if (any_path_) return true;
  if (path_prefix_) return url.path.starts_with(parts_.path);
  return url.path == parts_.path;
}

Result<CommandAuthority> CommandAuthority::build(const CapabilitySet& set) {
  CommandAuthority out;
  out.local_ = set.local;
  for (const std::string& label : set.windows) {
    if (label.empty() || label.find('*') != std::string::npos)
      return make_error("malformed window pattern: " + label);
    out.windows_.insert(label);
  }
  for (const std::string& pattern : set.remote_patterns) {
    auto compiled = RemotePattern::compile(pattern);
    if (!compiled) return std::move(compiled).take_error();
    out.remote_.push_back(std::move(compiled.value()));
  }
  out.commands_.insert(set.commands.begin(), set.commands.end());
  return out;
}

bool CommandAuthority::grants(std::string_view name) const {
  return commands_.contains(std::string(name));
}

bool is_local_page(std::string_view page_url) {
  auto url = parse_url(page_url);
  return url && url->scheme == kLocalScheme && url->host == kLocalHost && url->port.empty();
}

bool CommandAuthority::page_allowed(std::string_view page_url) const {
  if (is_local_page(page_url)) return local_;
  auto url = parse_url(page_url);
  if (!url) return false;
  for (const RemotePattern& pattern : remote_)
    if (pattern.matches(*url)) return true;
  return false;
}

Status CommandAuthority::check(std::string_view name, std::string_view window_label,
                               std::string_view page_url) const {
  if (grants(name) && windows_.contains(std::string(window_label)) && page_allowed(page_url))
    return {};
  return make_error("Command " + std::string(name) + " not allowed by ACL");
}

}  // namespace varnek::shell
