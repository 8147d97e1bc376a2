#include "shell/updater/self_updater.h"

#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/install_places.h"
#include "platform/process.h"
#include "platform/read_file.h"
#include "shell/updater/https_fetch.h"
#include "shell/updater/semver.h"
#include "shell/updater/update_folder.h"
#include "shell/updater/update_manifest.h"

namespace varnek::shell::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr FetchLimits kManifestLimits{1024 * 1024, 60s};
constexpr FetchLimits kPackageLimits{std::size_t{512} * 1024 * 1024, 30min};

class SelfUpdater final : public Updater {
 public:
  SelfUpdater(std::string product_name, SemVer current, std::vector<std::string> endpoints,
              MinisignPublicKey key)
      : product_name_(std::move(product_name)),
        current_(std::move(current)),
        endpoints_(std::move(endpoints)),
        key_(key) {}

  Result<std::optional<UpdateInfo>> check() override {
    // The endpoints are tried in order; the first readable manifest answers.
    Error last{};
    for (const std::string& endpoint : endpoints_) {
      auto manifest = fetch_manifest(endpoint);
      if (!manifest) {
        last = std::move(manifest).take_error();
        continue;
      }
      return offered_update(*manifest);
    }
    return last;
  }

  Status download_and_install(const UpdateInfo& update) override {
    auto temp_dir = platform::user_temp_dir();
    if (!temp_dir) return make_error("there is no temporary folder to download the update to");
    auto folder = make_updater_folder(*temp_dir, product_name_, update.version);
    if (!folder) return std::move(folder).take_error();
    Status installed =
        install_from(*folder / installer_file_name(product_name_, update.version), update);
    if (!installed) {
      // Nothing unverified or unstarted is left behind for a later run to pick up.
      std::error_code ignored;
      fs::remove_all(*folder, ignored);
    }
    return installed;
  }

 private:
  static Result<UpdateManifest> fetch_manifest(const std::string& endpoint) {
    auto text = fetch_text(endpoint, kManifestLimits);
    if (!text) return std::move(text).take_error();
    return parse_update_manifest(*text);
  }

  Result<std::optional<UpdateInfo>> offered_update(const UpdateManifest& manifest) const {
    if (!is_newer(manifest.semver, current_)) return std::optional<UpdateInfo>();
    auto package = manifest.platforms.find(current_platform_key());
    if (package == manifest.platforms.end()) {
      return make_error("the update manifest has no package for " +
                        std::string(current_platform_key()));
    }
    UpdateInfo info;
    info.version = manifest.version;
    info.notes = manifest.notes;
    info.download_url = package->second.url;
    info.signature = package->second.signature;
    return std::optional<UpdateInfo>(std::move(info));
  }

  // Download, verify, and only then make the installer executable and start it.
  Status install_from(const fs::path& installer, const UpdateInfo& update) const {
    if (Status downloaded = fetch_to_file(update.download_url, installer, kPackageLimits);
        !downloaded) {
      return downloaded;
    }
    if (Status verified = verify_update_package(installer, update.signature, key_); !verified) {
      return make_error("the update's signature does not verify: " + verified.error());
    }
    // The signature beside the installer lets the installation audit trust it on a later start.
    fs::path signature_file = installer;
    signature_file += ".minisig";
    if (Status kept = platform::replace_file_atomically(signature_file, update.signature); !kept) {
      return kept;
    }
    std::error_code error;
    fs::permissions(installer, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) return make_error("cannot make the installer executable: " + error.message());
    // The restart starts the program from the same path, where the installer puts the new
    // version, and only once the installer has ended: started earlier, the old version would
    // find the cached installer still newer than itself and run it a second time.
    auto program = platform::current_exe();
    if (!program) return make_error("cannot find the program to restart: " + program.error());
    Status started = platform::spawn_installer(
        {{installer.string(), kPassiveInstallArgument}, signature_file, {program->string()}});
    if (!started) return make_error("cannot start the installer: " + started.error());
    return {};
  }

  std::string product_name_;
  SemVer current_;
  std::vector<std::string> endpoints_;
  MinisignPublicKey key_;
};

}  // namespace

Result<MinisignPublicKey> decode_update_key(std::string_view base64_pub_file) {
  auto key = decode_minisign_public_key(base64_pub_file);
  if (!key) return make_error("the update key is " + key.error());
  return key;
}

Status verify_update_package(const fs::path& package, std::string_view signature,
                             const MinisignPublicKey& key) {
  const SignedFileWording wording{.name = "the package",
                                  .unreadable = "cannot read the downloaded package"};
  Result<platform::ReadableFile> file = platform::ReadableFile::open(package);
  if (!file) return make_error(std::string(wording.unreadable));
  return verify_minisign(
      [&file](std::uint64_t offset, std::size_t limit) { return file->read(offset, limit); },
      signature, key, wording);
}

Result<std::unique_ptr<Updater>> make_self_updater(const AppConfig& config) {
  if (config.updater.endpoints.empty()) return make_error("no update endpoint is configured");
  auto key = decode_update_key(config.updater.pubkey);
  if (!key) return std::move(key).take_error();
  auto current = parse_semver(config.version);
  if (!current) return make_error("the application's version is unreadable: " + current.error());
  return std::unique_ptr<Updater>(std::make_unique<SelfUpdater>(
      config.product_name, std::move(*current), config.updater.endpoints, *key));
}

}  // namespace varnek::shell::updater
