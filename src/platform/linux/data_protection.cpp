// Authenticated encryption (XChaCha20-Poly1305) under a random key of the current user. The key
// lives outside the application-data folder, so a copied settings file does not carry it, and
// is readable by its owner only. Protected form: 24-byte nonce, then ciphertext and tag.
#include "platform/data_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/log_line.h"
#include "platform/file_aside.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/posix/links_refused.h"
#include "platform/posix/write_all.h"
#include "platform/read_file.h"
#include "platform/unique_fd.h"

namespace varnek::platform {

namespace {

using Key = std::array<std::uint8_t, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>;

constexpr std::string_view kAssociatedData = "varnek-overlay data protection v1";
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

Error os_error(std::string_view what, const std::filesystem::path& path, int error) {
  return make_error(std::string(what) + " " + path.string() + ": " + os_error_text(error));
}

Result<std::filesystem::path> key_path() {
  Result<std::filesystem::path> base = user_config_dir();
  if (!base) return std::move(base).take_error();
  return *base / "varnek-overlay" / "data-protection.key";
}

// Missing: an empty optional; present but unreadable or of the wrong size: an error.
Result<std::optional<Key>> read_key(const std::filesystem::path& path) {
  Key key{};
  Result<std::optional<std::string>> read = read_file_if_present(path, key.size());
  if (!read) return make_error("cannot read " + path.string() + ": " + read.error());
  if (!*read) return std::optional<Key>{};
  if ((*read)->size() != key.size()) {
    return make_error("the key file " + path.string() + " is damaged");
  }
  std::copy((*read)->begin(), (*read)->end(), key.begin());
  sodium_memzero((*read)->data(), (*read)->size());
  return std::optional<Key>(key);
}

// A key file that no read can ever use: not a regular file, not the size of a key, a link that
// leads nowhere or a loop of links. Other failures (no access, an input error) may pass, and
// leave the file alone. The identity of the entry lets the caller tell it from one that another
// process has put in its place since.
std::optional<EntryIdentity> unusable_key_file(const std::filesystem::path& path) {
  const std::optional<EntryIdentity> entry = entry_identity(path);
  if (!entry) return std::nullopt;
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    if (errno != ENOENT && errno != ELOOP) return std::nullopt;
  } else if (S_ISREG(target.st_mode) && target.st_size == static_cast<off_t>(sizeof(Key))) {
    return std::nullopt;
  }
  return entry;
}

// Moves the unusable key file aside under a name no other file has, so that nothing of it is
// lost: "<name>.unusable", else "<name>.unusable-2", ...
Result<std::filesystem::path> set_key_file_aside(const std::filesystem::path& path,
                                                 EntryIdentity identity) {
  if (entry_identity(path) != identity) {
    return make_error("the key file " + path.string() + " changed meanwhile");
  }
  return move_aside(path, ".unusable");
}

// Creates path exclusively and writes bytes into it, flushed: 0, or the system's error number.
// A file that was created but not written whole is removed again.
int write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return errno;
  if (write_all(fd.fd(), bytes) && ::fsync(fd.fd()) == 0) return 0;
  const int error = errno;
  ::unlink(path.c_str());
  return error;
}

// Written under a private temporary name and linked into place, so the key file appears whole
// and never replaces a key that another process created in the meantime. Where links are
// refused, the key is written into its own name, created exclusively, which never replaces one
// either; a start that finds such a key cut short by a crash sets it aside and makes another,
// and no password was sealed under it.
Status create_key(const std::filesystem::path& path) {
  if (Status folder = create_private_folder(path.parent_path()); !folder) return folder;
  Key key{};
  crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  std::array<std::uint8_t, 8> suffix{};
  randombytes_buf(suffix.data(), suffix.size());
  std::array<char, 17> hex{};
  sodium_bin2hex(hex.data(), hex.size(), suffix.data(), suffix.size());
  std::filesystem::path temporary = path;
  temporary += std::string(".") + hex.data() + ".tmp";

  const std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
  Status status;
  int error = write_new_file(temporary, bytes);
  if (error != 0) {
    status = os_error("cannot write", temporary, error);
  } else if (::link(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    if (links_refused(error)) error = write_new_file(path, bytes);
    if (error != 0 && error != EEXIST) {
      status = os_error("cannot create", path, error);
    }
  }
  sodium_memzero(key.data(), key.size());
  ::unlink(temporary.c_str());
  return status;
}

// The key of the folder now configured; kept in memory once read.
Result<Key> user_key() {
  static std::mutex mutex;
  static std::optional<std::pair<std::filesystem::path, Key>> cached;
  if (sodium_init() < 0) return make_error("the cryptography library cannot start");
  Result<std::filesystem::path> path = key_path();
  if (!path) return std::move(path).take_error();
  std::lock_guard lock(mutex);
  // A key that is there but cannot be read or moved aside is told of once, not at every use.
  static std::optional<std::filesystem::path> told;
  const auto tell_once = [&](const std::string& line) {
    if (told == *path) return;
    told = *path;
    log_line("[overlay] " + line);
  };
  if (cached && cached->first == *path) return cached->second;
  Result<std::optional<Key>> existing = read_key(*path);
  // The passwords sealed under an unusable key cannot be opened either way; keeping it would
  // also lose every later password, so a new key takes its place.
  if (!existing || !*existing) {
    if (const auto unusable = unusable_key_file(*path)) {
      const std::string reason =
          existing ? "the key file " + path->string() + " is a link to nothing" : existing.error();
      Result<std::filesystem::path> aside = set_key_file_aside(*path, *unusable);
      if (!aside) {
        tell_once(reason + ", and it cannot be kept aside for a new key (" + aside.error() +
                  "); until it can, the saved passwords read as empty and no new password can be "
                  "saved");
        return std::move(aside).take_error();
      }
      log_line("[overlay] " + reason + ": it is kept as " + aside->string() +
               " and a new key is made; the passwords saved under the old key read as empty");
      existing = std::optional<Key>{};
    }
  }
  // One that may yet be read (no access for now, an input error) is never replaced: the
  // passwords sealed under it come back once it can be read.
  if (!existing) {
    tell_once(existing.error() +
              "; until it can be read, the saved passwords read as empty and are kept as they are "
              "stored, and no new password can be saved");
    return std::move(existing).take_error();
  }
  if (!*existing) {
    if (Status created = create_key(*path); !created) return std::move(created).take_error();
    existing = read_key(*path);
    if (!existing) return std::move(existing).take_error();
    if (!*existing) return make_error("the key file " + path->string() + " vanished");
  }
  cached.emplace(*path, **existing);
  return **existing;
}

const unsigned char* associated_data() {
  return reinterpret_cast<const unsigned char*>(kAssociatedData.data());
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// One stored value of the last file saved or read whole: its plain bytes and the form it has
// in that file.
struct StoredValue {
  Bytes plain;
  Bytes form;
};

// The values of the last file, in their order there, under the key that made them.
struct LastFile {
  std::mutex mutex;
  Key key{};
  std::vector<StoredValue> values;
};

LastFile& last_file() {
  static LastFile instance;
  return instance;
}

void forget(std::vector<StoredValue>& values) {
  for (StoredValue& value : values) sodium_memzero(value.plain.data(), value.plain.size());
  values.clear();
}

void remember(const Key& key, std::vector<StoredValue> values) {
  LastFile& last = last_file();
  std::lock_guard lock(last.mutex);
  forget(last.values);
  last.key = key;
  last.values = std::move(values);
}

Bytes seal(const Key& key, std::span<const std::uint8_t> plain, const std::uint8_t* nonce) {
  Bytes out(kNonceBytes + plain.size() + kTagBytes);
  std::copy_n(nonce, kNonceBytes, out.begin());
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      out.data() + kNonceBytes, &length, plain.data(), plain.size(), associated_data(),
      kAssociatedData.size(), nullptr, out.data(), key.data());
  out.resize(kNonceBytes + length);
  return out;
}

// The plain bytes of a value sealed under key, or nothing when it was not or was changed since.
std::optional<Bytes> open_sealed(const Key& key, std::span<const std::uint8_t> protected_bytes) {
  if (protected_bytes.size() < kNonceBytes + kTagBytes) return std::nullopt;
  Bytes out(protected_bytes.size() - kNonceBytes - kTagBytes);
  unsigned long long length = 0;
  const auto sealed = protected_bytes.subspan(kNonceBytes);
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          out.data(), &length, nullptr, sealed.data(), sealed.size(), associated_data(),
          kAssociatedData.size(), protected_bytes.data(), key.data()) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace

Status protect_data_each(std::span<const std::span<const std::uint8_t>> plains,
                         const std::function<void(std::span<const std::uint8_t>)>& take) {
  Result<Key> key = user_key();
  if (!key) return std::move(key).take_error();
  LastFile& last = last_file();
  std::lock_guard lock(last.mutex);
  if (last.key != *key) {
    forget(last.values);
    last.key = *key;
  }
  // A value that stands where it stood in the last file, unchanged, keeps its form there. The
  // forms of one file are all different, so a file saved again shares none between its values.
  const auto kept = [&](std::size_t i) {
    return i < last.values.size() && same_bytes(plains[i], last.values[i].plain);
  };
  std::size_t fresh = 0;
  for (std::size_t i = 0; i < plains.size(); ++i) fresh += kept(i) ? 0 : 1;

  // Every value sealed anew gets a fresh random nonce of its own. They are drawn from one
  // 32-byte seed of the system's randomness, stretched by ChaCha20: the system hands out at
  // most 256 bytes per call, and a file of a hundred servers needs about 5 KB of nonces.
  Bytes nonces(fresh * kNonceBytes);
  if (fresh > 0) {
    std::array<std::uint8_t, randombytes_SEEDBYTES> seed{};
    randombytes_buf(seed.data(), seed.size());
    randombytes_buf_deterministic(nonces.data(), nonces.size(), seed.data());
    sodium_memzero(seed.data(), seed.size());
  }

  std::vector<StoredValue> values;
  values.reserve(plains.size());
  const std::uint8_t* nonce = nonces.data();
  for (std::size_t i = 0; i < plains.size(); ++i) {
    if (kept(i)) {
      values.push_back(std::move(last.values[i]));
    } else {
      values.push_back({Bytes(plains[i].begin(), plains[i].end()), seal(*key, plains[i], nonce)});
      nonce += kNonceBytes;
    }
  }
  forget(last.values);
  last.values = std::move(values);
  for (const StoredValue& value : last.values) take(value.form);
  return {};
}

Result<Bytes> protect_data(std::span<const std::uint8_t> plain) {
  Result<Key> key = user_key();
  if (!key) return std::move(key).take_error();
  std::array<std::uint8_t, kNonceBytes> nonce{};
  randombytes_buf(nonce.data(), nonce.size());
  return seal(*key, plain, nonce.data());
}

Result<Bytes> unprotect_data(std::span<const std::uint8_t> protected_bytes) {
  if (protected_bytes.size() < kNonceBytes + kTagBytes) {
    return make_error("the data was not protected for this user");
  }
  Result<Key> key = user_key();
  if (!key) return std::move(key).take_error();
  std::optional<Bytes> plain = open_sealed(*key, protected_bytes);
  if (!plain) return make_error("the data was not protected for this user");
  return std::move(*plain);
}

std::vector<std::optional<Bytes>> unprotect_data_each(
    std::span<const std::span<const std::uint8_t>> protected_values) {
  Result<Key> key = user_key();
  if (!key) return std::vector<std::optional<Bytes>>(protected_values.size());
  std::vector<std::optional<Bytes>> plains;
  plains.reserve(protected_values.size());
  std::vector<StoredValue> values;
  for (std::span<const std::uint8_t> form : protected_values) {
    plains.push_back(open_sealed(*key, form));
    if (plains.back()) values.push_back({*plains.back(), Bytes(form.begin(), form.end())});
  }
  if (!values.empty()) remember(*key, std::move(values));
  return plains;
}

}  // namespace varnek::platform
