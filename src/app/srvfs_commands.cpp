#include "app/srvfs_commands.h"

#include <functional>
#include <string>
#include <utility>

#include "app/command_args.h"
#include "app/profile_commands.h"
#include "common/json_write.h"
#include "common/utf8.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/app_data.h"
#include "shell/runtime.h"
#include "srvfs/autodetect.h"
#include "srvfs/backend.h"

namespace varnek::app {

namespace {

// One backend operation, answering the JSON text of its result.
using Operation = std::function<Result<std::string>(srvfs::SrvFsBackend& backend)>;

srvfs::BackendOptions backend_options(const shell::App& app) {
  srvfs::BackendOptions options;
  // Without a data folder no host key can be remembered; the SFTP backend then refuses to
  // trust any.
  if (auto dir = shell::app_data_dir(app)) options.host_keys_file = *dir / kSftpHostKeysFile;
  return options;
}

void run_backend_command(shell::InvokeCall& call, const std::string& profile_id,
                         Operation operation) {
  auto config = find_profile_srvfs(call.app->state<settings::ManagedSettings>(), profile_id);
  if (!config) {
    call.reply.reject(config.error());
    return;
  }
  call.app->runtime().run_blocking(
      [config = std::move(config).value(), options = backend_options(*call.app),
       operation = std::move(operation)]() -> Result<std::string> {
        auto backend = srvfs::open_backend(config, options);
        if (!backend) return std::move(backend).take_error();
        return operation(**backend);
      },
      [reply = call.reply](Result<Result<std::string>> outcome) mutable {
        if (!outcome) {
          reply.reject("worker join failed: " + outcome.error());
        } else if (!*outcome) {
          reply.reject(outcome->error());
        } else {
          reply.resolve(std::move(outcome->value()));
        }
      });
}

std::string path_json(const std::filesystem::path& path) {
  return json::JsonWriter().string(utf8_lossy(path.string())).take();
}

}  // namespace

void srvfs_test_connection(shell::InvokeCall& call) {
  auto profile_id = arg_text(call, "profileId");
  if (!profile_id) return call.reply.reject(profile_id.error());
  run_backend_command(call, *profile_id, [](srvfs::SrvFsBackend& backend) -> Result<std::string> {
    if (auto tested = backend.test_connection(); !tested) return std::move(tested).take_error();
    return std::string("null");
  });
}

void srvfs_list_logs(shell::InvokeCall& call) {
  auto profile_id = arg_text(call, "profileId");
  if (!profile_id) return call.reply.reject(profile_id.error());
  run_backend_command(call, *profile_id, [](srvfs::SrvFsBackend& backend) -> Result<std::string> {
    auto entries = backend.list_logs();
    if (!entries) return std::move(entries).take_error();
    return srvfs::log_entries_json(*entries);
  });
}

void srvfs_tail_log(shell::InvokeCall& call) {
  auto profile_id = arg_text(call, "profileId");
  if (!profile_id) return call.reply.reject(profile_id.error());
  auto filename = arg_text(call, "filename");
  if (!filename) return call.reply.reject(filename.error());
  auto from_offset = arg_u64(call, "fromOffset");
  if (!from_offset) return call.reply.reject(from_offset.error());
  run_backend_command(call, *profile_id,
                      [filename = std::move(filename).value(),
                       offset = *from_offset](srvfs::SrvFsBackend& backend) -> Result<std::string> {
                        auto chunk = backend.tail_log(filename, offset);
                        if (!chunk) return std::move(chunk).take_error();
                        return srvfs::tail_chunk_json(*chunk);
                      });
}

std::optional<std::filesystem::path> srvfs_picker_start_dir(const EnvLookup& env) {
  if (auto found = srvfs::autodetect_server_log_dir()) return found;
  if (auto profile = env("USERPROFILE")) return std::filesystem::path(*profile);
  if (auto home = env("HOME")) return std::filesystem::path(*home);
  return std::nullopt;
}

shell::DialogOptions srvfs_picker_options(std::optional<std::filesystem::path> start_dir) {
  shell::DialogOptions options;
  options.title = "Pick the SCUM dedicated server's SaveFiles/Logs folder";
  options.start_dir = std::move(start_dir);
  return options;
}

void srvfs_pick_log_dir(shell::InvokeCall& call) {
  auto options = srvfs_picker_options(srvfs_picker_start_dir(process_env()));
  auto picked = call.app->dialog().pick_folder(options);
  if (!picked || !picked->is_local) return call.reply.resolve("null");
  call.reply.resolve(path_json(picked->value));
}

void srvfs_autodetect_log_dir(shell::InvokeCall& call) {
  auto found = srvfs::autodetect_server_log_dir();
  call.reply.resolve(found ? path_json(*found) : "null");
}

}  // namespace varnek::app
