#include "srvfs/host_keys.h"

#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "common/base64.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/read_file.h"

namespace varnek::srvfs {

namespace fs = std::filesystem;

namespace {

// Thousands of servers' lines; a larger file is not a list of accepted keys.
constexpr std::size_t kMaxKeyFile = 4 * 1024 * 1024;

std::mutex& store_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct Stored {
  std::string type;
  std::string key;  // base64
};

// The line's key when it names the address; lines of other addresses, comments and lines
// this reader does not know are kept as they are.
std::optional<Stored> stored_for(const std::string& line, const std::string& address) {
  std::istringstream fields(line);
  std::string name;
  Stored stored;
  if (!(fields >> name >> stored.type >> stored.key) || name != address) return std::nullopt;
  return stored;
}

}  // namespace

std::optional<std::string> remembered_key_type(const fs::path& file, const std::string& address) {
  if (file.empty()) return std::nullopt;
  std::lock_guard lock(store_mutex());
  Result<std::optional<std::string>> read = platform::read_file_if_present(file, kMaxKeyFile);
  if (!read || !*read) return std::nullopt;
  std::istringstream lines(**read);
  for (std::string line; std::getline(lines, line);) {
    if (auto stored = stored_for(line, address)) return stored->type;
  }
  return std::nullopt;
}

Status check_host_key(const fs::path& file, const std::string& address, const HostKey& key) {
  if (file.empty()) return make_error("no place to remember accepted host keys");
  const std::string offered = base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(key.blob.data()), key.blob.size()));

  std::lock_guard lock(store_mutex());
  Result<std::optional<std::string>> read = platform::read_file_if_present(file, kMaxKeyFile);
  if (!read) {
    return make_error("cannot read the accepted host keys in " + file.string() + ": " +
                      read.error());
  }
  std::string contents = std::move(*read).value_or(std::string());
  std::istringstream lines(contents);
  for (std::string line; std::getline(lines, line);) {
    auto stored = stored_for(line, address);
    if (!stored) continue;
    if (stored->type == key.type && stored->key == offered) return {};
    return make_error("the host key of " + address + " has changed since it was accepted (" +
                      key.type + " offered, " + stored->type + " remembered in " + file.string() +
                      "; remove that line to accept the new key)");
  }
  if (!contents.empty() && contents.back() != '\n') contents += '\n';
  contents += address + " " + key.type + " " + offered + "\n";
  (void)platform::create_private_folder(file.parent_path());
  if (auto written = platform::replace_file_atomically(file, contents); !written) {
    return make_error("cannot remember the host key of " + address + ": " + written.error());
  }
  return {};
}

}  // namespace varnek::srvfs
