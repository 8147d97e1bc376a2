#include "install_audit/scan.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "common/utf8.h"
#include "install_audit/file_version.h"
#include "install_audit/install_audit.h"
#include "install_audit/names.h"
#include "install_audit/same_path.h"
#include "install_audit/version.h"
#include "platform/file_info.h"
#include "platform/read_file.h"

namespace varnek::install_audit {

namespace {

namespace fs = std::filesystem;

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 116444736000000000;

bool file_system_reports_on(const fs::path& path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status);
}

// The entry's own last write (a link is not followed), in file-time units.
std::int64_t file_time(const fs::directory_entry& entry) {
  auto info = platform::entry_info(entry.path());
  if (!info) return 0;
  return info->modified_seconds * 10'000'000 + info->modified_nanoseconds / 100 +
         kFileTimeEpochOffset;
}

std::string entry_name(const fs::directory_entry& entry) {
  return utf8_lossy(entry.path().filename().native());
}

std::string when_now() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return "epoch-" + std::to_string(std::max<std::int64_t>(seconds, 0));
}

std::optional<MinisignPublicKey> update_key(const shell::AppConfig& config) {
  auto key = decode_minisign_public_key(config.updater.pubkey);
  if (!key) return std::nullopt;
  return *key;
}

// The installer verifies against its signature file beside it, "<installer>.minisig".
bool signed_by(const fs::path& installer, const MinisignPublicKey& key) {
  fs::path signature_file = installer;
  signature_file += ".minisig";
  Result<std::string> signature = platform::read_file(signature_file, kMaxMinisignSignatureFile);
  if (!signature) return false;
  Result<platform::ReadableFile> file = platform::ReadableFile::open(installer);
  if (!file) return false;
  return verify_minisign(
             [&file](std::uint64_t offset, std::size_t limit) { return file->read(offset, limit); },
             *signature, key)
      .ok();
}

}  // namespace

std::vector<fs::path> install_folders(const platform::InstallBases& bases,
                                      std::string_view product_name) {
  std::vector<fs::path> folders;
  const fs::path product{std::string(product_name)};
  for (const auto& base :
       {bases.local_app_data, bases.local_programs, bases.program_files, bases.program_files_x86}) {
    if (base) folders.push_back(*base / product);
  }
  return folders;
}

std::string executable_version(const fs::path& exe) {
  std::optional<FixedFileVersion> version = read_file_version(exe);
  if (!version) return "0.0.0";
  return file_version_text(version->version_ms, version->version_ls);
}

std::vector<InstallCopy> find_copies(const std::vector<fs::path>& folders,
                                     const fs::path& running_exe) {
  std::vector<InstallCopy> copies;
  for (const fs::path& folder : folders) {
    auto name =
        std::find_if(kExecutableNames.begin(), kExecutableNames.end(),
                     [&](std::string_view n) { return file_system_reports_on(folder / n); });
    if (name == kExecutableNames.end()) continue;
    fs::path exe = folder / *name;
    InstallCopy copy;
    copy.exe_path = exe;
    copy.version = executable_version(exe);
    fs::path uninstaller = folder / kUninstallerName;
    if (file_system_reports_on(uninstaller)) copy.uninstaller = uninstaller;
    copy.is_running = same_path(exe, running_exe);
    copies.push_back(std::move(copy));
  }
  return copies;
}

std::optional<std::string> updater_version(std::string_view name, std::string_view product_name) {
  std::string prefix = std::string(product_name) + "-";
  if (!name.starts_with(prefix) || name.find(kUpdaterMarker) == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(prefix.size());
  return std::string(rest.substr(0, rest.find(kUpdaterMarker)));
}

std::vector<UpdaterTempDir> updater_temp_dirs(const fs::path& temp_dir,
                                              std::string_view product_name) {
  std::vector<UpdaterTempDir> records;
  std::error_code error;
  fs::directory_iterator it(temp_dir, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    auto version = updater_version(entry_name(*it), product_name);
    if (!version || !platform::owned_by_current_user(it->path())) continue;
    records.push_back({std::move(*version), it->path(), file_time(*it)});
  }
  std::stable_sort(
      records.begin(), records.end(),
      [](const UpdaterTempDir& a, const UpdaterTempDir& b) { return a.modified > b.modified; });
  return records;
}

std::optional<PendingInstaller> find_pending_installer(
    const std::vector<UpdaterTempDir>& records, const std::optional<MinisignPublicKey>& key) {
  if (!key) return std::nullopt;
  for (const UpdaterTempDir& record : records) {
    std::error_code error;
    fs::directory_iterator it(record.path, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
      if (!entry_name(*it).ends_with(kInstallerSuffix)) continue;
      if (!signed_by(it->path(), *key)) continue;
      return PendingInstaller{it->path(), record.version, record.path};
    }
  }
  return std::nullopt;
}

std::vector<fs::path> stale_dirs(const std::vector<UpdaterTempDir>& records,
                                 const std::optional<PendingInstaller>& pending) {
  std::vector<fs::path> stale;
  if (records.empty()) return stale;
  const fs::path& kept = pending ? pending->temp_dir : records.front().path;
  for (const UpdaterTempDir& record : records) {
    if (!same_components(record.path, kept)) stale.push_back(record.path);
  }
  return stale;
}

void choose_winner(InstallAuditReport& report) {
  report.winner_version = report.running_version;
  report.winner_exe = report.running_exe;
  for (const InstallCopy& copy : report.copies) {
    if (is_newer_version(copy.version, report.winner_version)) {
      report.winner_version = copy.version;
      report.winner_exe = copy.exe_path;
    }
  }
}

Result<InstallAuditReport> install_audit_scan(const shell::App& app) {
  const shell::AppConfig& config = app.config();
  InstallAuditReport report;
  report.when = when_now();
  report.channel = config.identifier.ends_with(".dev") ? "dev" : "stable";
  report.product_name = config.product_name;
  report.identifier = config.identifier;
  report.running_version = config.version;

  auto running_exe = platform::current_exe();
  if (!running_exe) return make_error("current_exe: " + running_exe.error());
  report.running_exe = *running_exe;

  report.copies = find_copies(install_folders(platform::install_bases(), config.product_name),
                              report.running_exe);

  std::vector<UpdaterTempDir> records;
  if (auto temp_dir = platform::user_temp_dir()) {
    records = updater_temp_dirs(*temp_dir, config.product_name);
  }
  report.pending_installer = find_pending_installer(records, update_key(config));
  report.stale_temp_dirs = stale_dirs(records, report.pending_installer);
  choose_winner(report);
  return report;
}

}  // namespace varnek::install_audit
