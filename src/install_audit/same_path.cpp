#include "install_audit/same_path.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace varnek::install_audit {

namespace {

namespace fs = std::filesystem;

// A leading separator counts as the root component; repeated separators and "." parts after
// the first add nothing.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> parts;
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) parts.push_back("/");
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && !(part == "." && !parts.empty())) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical;
}

}  // namespace

bool same_components(const fs::path& a, const fs::path& b) {
  return components(a.native()) == components(b.native());
}

bool same_path(const fs::path& a, const fs::path& b) {
  return same_components(resolved(a), resolved(b));
}

}  // namespace varnek::install_audit
