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
  std::string type;                               // as the line names it
  std::string key;                                // base64
  std::optional<std::vector<std::uint8_t>> blob;  // nothing when the text is no base64

  // The type the key itself names; the line's own word when the key cannot be read. Lines
  // written elsewhere may name the signature algorithm (rsa-sha2-512) in place of the type.
  std::string key_type() const {
    if (blob) {
      const std::string_view bytes(reinterpret_cast<const char*>(blob->data()), blob->size());
      if (auto named = blob_key_type(bytes)) return *named;
    }
    return type;
  }
  bool holds(std::string_view other) const {
    return blob &&
           std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()) == other;
  }
};

// The line's key when it names the address; lines of other addresses, comments and lines
// this reader does not know are kept as they are.
std::optional<Stored> stored_for(const std::string& line, const std::string& address) {
  std::istringstream fields(line);
  std::string name;
  Stored stored;
  if (!(fields >> name >> stored.type >> stored.key) || name != address) return std::nullopt;
  if (auto decoded = base64_decode(stored.key)) stored.blob = std::move(decoded).value();
  return stored;
}

}  // namespace

std::optional<std::string> blob_key_type(std::string_view blob) {
  if (blob.size() < 4) return std::nullopt;
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(blob[i]));
  };
  const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  if (length == 0 || length > blob.size() - 4) return std::nullopt;
  return std::string(blob.substr(4, length));
}

std::vector<std::string> remembered_key_types(const fs::path& file, const std::string& address) {
  std::vector<std::string> types;
  if (file.empty()) return types;
  std::lock_guard lock(store_mutex());
  Result<std::optional<std::string>> read = platform::read_file_if_present(file, kMaxKeyFile);
  if (!read || !*read) return types;
  std::istringstream lines(**read);
  for (std::string line; std::getline(lines, line);) {
    if (auto stored = stored_for(line, address)) types.push_back(stored->key_type());
  }
  return types;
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
  // The key is checked against the one remembered of its own type: a server may hold keys of
  // several types, and the same key is the same key whatever signature it makes.
  std::optional<std::string> other_type;
  for (std::string line; std::getline(lines, line);) {
    auto stored = stored_for(line, address);
    if (!stored) continue;
    if (stored->holds(key.blob)) return {};
    const std::string type = stored->key_type();
    if (type == key.type) {
      return make_error("the host key of " + address + " has changed since it was accepted (" +
                        key.type + " offered, " + stored->type + " remembered in " + file.string() +
                        "; remove that line to accept the new key)");
    }
    if (!other_type) other_type = type;
  }
  // Nothing proves that a key of another type belongs to the server that showed the one
  // accepted before: it is not taken on trust.
  if (other_type) {
    return make_error("the host key of " + address +
                      " cannot be checked: the server showed a key of type " + key.type +
                      ", not the " + *other_type + " key accepted before (in " + file.string() +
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
