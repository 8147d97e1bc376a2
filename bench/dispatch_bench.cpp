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

// Copies of the table's names, so that no lookup compares a name with itself.
const std::vector<std::string>& known_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const varnek::app::CommandRow& row : varnek::app::command_table())
      out.emplace_back(row.name);
    return out;
  }();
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
