// Loading and saving "settings.json" with 100 saved servers, under the product's data
// protection (every password sealed and opened), beside the floor of the same file work alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_table.h"
#include "platform/atomic_file.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace {

namespace fs = std::filesystem;
using varnek::settings::Settings;

struct Folder {
  Folder() : path(fs::temp_directory_path() / ("settings-bench-" + std::to_string(getpid()))) {
    fs::create_directories(path);
    setenv("XDG_CONFIG_HOME", path.c_str(), 1);  // a key of the benchmark's own
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

const Folder& folder() {
  static Folder instance;
  return instance;
}

Settings hundred_profiles(const std::string& passwords = "") {
  Settings s = varnek::settings::default_settings();
  s.rcon_password = "main password" + passwords;
  for (int i = 0; i < 100; ++i) {
    varnek::settings::RconProfile p{"profile-" + std::to_string(i),
                                    "Server number " + std::to_string(i),
                                    "192.0.2." + std::to_string(i),
                                    8881,
                                    "rcon-password-" + std::to_string(i) + passwords,
                                    {}};
    p.srvfs = {varnek::srvfs::SrvFsProtocol::Sftp,
               "/home/scum/SCUM/Saved/Logs",
               p.host,
               22,
               "scum",
               "sftp-password-" + std::to_string(i) + passwords};
    s.rcon_profiles.push_back(p);
  }
  return s;
}

void BM_SaveSettings(benchmark::State& state) {
  const fs::path path = folder().path / "save.json";
  const Settings settings = hundred_profiles();
  for (auto _ : state) {
    if (!varnek::settings::save_settings_file(path, settings)) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same with every password changed since the last save: each one is sealed anew.
void BM_SaveSettingsNewPasswords(benchmark::State& state) {
  const fs::path path = folder().path / "save-new.json";
  const Settings settings[] = {hundred_profiles("-a"), hundred_profiles("-b")};
  std::size_t turn = 0;
  for (auto _ : state) {
    if (!varnek::settings::save_settings_file(path, settings[turn ^= 1])) {
      state.SkipWithError("save failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_SaveSettingsNewPasswords)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LoadSettings(benchmark::State& state) {
  const fs::path path = folder().path / "load.json";
  if (!varnek::settings::save_settings_file(path, hundred_profiles()))
    state.SkipWithError("save failed");
  for (auto _ : state) {
    auto loaded = varnek::settings::load_settings_file(path);
    if (!loaded || loaded->rcon_profiles.size() != 100) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

// The floor of a save: the same bytes replaced atomically (write, fsync, rename, fsync of the
// folder), no JSON and no sealing.
void BM_ReplaceFileFloor(benchmark::State& state) {
  const fs::path source = folder().path / "floor-source.json";
  const fs::path path = folder().path / "floor.json";
  if (!varnek::settings::save_settings_file(source, hundred_profiles()))
    state.SkipWithError("save failed");
  std::ifstream in(source, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    if (!varnek::platform::replace_file_atomically(path, text)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReplaceFileFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor of a load: reading the same bytes.
void BM_ReadFileFloor(benchmark::State& state) {
  const fs::path path = folder().path / "floor-read.json";
  if (!varnek::settings::save_settings_file(path, hundred_profiles()))
    state.SkipWithError("save failed");
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_ReadFileFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Wall time: most of a save is the disk's flush, which the process does not spend as CPU.
  return varnek::bench::run_with_table(
      argc, argv,
      {{"settings save, 100 profiles", "BM_SaveSettings", "BM_ReplaceFileFloor", "≤ 1.5×",
        varnek::bench::Clock::Real},
       {"settings save, 100 profiles, every password changed", "BM_SaveSettingsNewPasswords",
        "BM_ReplaceFileFloor", "≤ 1.5×", varnek::bench::Clock::Real}});
}
