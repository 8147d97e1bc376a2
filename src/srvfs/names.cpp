#include "srvfs/names.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/utf8.h"

namespace varnek::srvfs {

std::string invalid_filename(std::string_view filename) {
  return "invalid filename: " + std::string(filename);
}

Status check_tail_filename(std::string_view filename) {
  // A NUL ends the name for the file system and for servers: the file read would be another.
  if (filename.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      filename.find("..") != std::string_view::npos) {
    return make_error(invalid_filename(filename));
  }
  return {};
}

bool has_drive_prefix(std::string_view filename) {
  if (filename.size() < 2 || filename[1] != ':') return false;
  return ascii::is_alpha(filename[0]);
}

bool is_log_name(std::string_view name) {
  return name.size() >= 4 && name.ends_with(".log");
}

bool is_listed_log_name(std::string_view name) {
  return is_log_name(name) && check_tail_filename(name) && utf8_lossy(name) == name;
}

void sort_by_name(std::vector<SrvFsLogEntry>& entries) {
  // std::string compares its bytes as unsigned char, through char_traits<char>.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const SrvFsLogEntry& a, const SrvFsLogEntry& b) { return a.name < b.name; });
}

}  // namespace varnek::srvfs
