// The dispatcher's name lookup: cost per call for the system's 25 names and for misses, and
// the allocations it makes (none), counted with a replaced global operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/invoke_handler.h"

namespace {

std::atomic<std::size_t> g_allocations{0};

const std::vector<std::string>& known_names() {
  static const std::vector<std::string> names = {
      "start_overlay_login",   "update_settings",
      "validate_log_file",     "test_rcon",
      "save_rcon_profile",     "delete_rcon_profile",
      "admin_rcon_send",       "send_key_to_scum",
      "srvfs_test_connection", "srvfs_list_logs",
      "srvfs_tail_log",        "trigger_screenshot_capture",
      "set_overlay_session",   "open_rcon_admin_window",
      "hide_minimap_cmd",      "srvfs_autodetect_log_dir",
      "install_update",        "open_settings",
      "pick_log_file",         "get_settings",
      "get_click_through",     "check_for_updates",
      "get_install_audit",     "list_rcon_profiles",
      "srvfs_pick_log_dir"};
  return names;
}

const std::vector<std::string>& missing_names() {
  static const std::vector<std::string> names = {"Get_Settings",
                                                 "get_settings ",
                                                 "get_setting",
                                                 "get_click_througx",
                                                 "x",
                                                 "plugin:app|version",
                                                 "srvfs_pick_log_dia",
                                                 "trigger_screenshot_capturE"};
  return names;
}

void lookup(benchmark::State& state, const std::vector<std::string>& names) {
  std::size_t found = 0;
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    for (const std::string& name : names) {
      const auto* row = varnek::app::find_command(name);
      benchmark::DoNotOptimize(row);
      found += row != nullptr;
    }
  }
  const std::size_t allocations = g_allocations.load() - before;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
  state.counters["time_per_lookup"] =
      benchmark::Counter(static_cast<double>(state.iterations() * names.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["found_per_pass"] =
      state.iterations() ? static_cast<double>(found) / static_cast<double>(state.iterations())
                         : 0.0;
}

void BM_LookupKnownNames(benchmark::State& state) {
  lookup(state, known_names());
}
void BM_LookupMisses(benchmark::State& state) {
  lookup(state, missing_names());
}

BENCHMARK(BM_LookupKnownNames);
BENCHMARK(BM_LookupMisses);

}  // namespace

// The replacements pair malloc with free on purpose; the compiler only sees the operator names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop
