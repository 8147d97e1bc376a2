#include "platform/process.h"

#include <map>
#include <mutex>

#include "platform/headless/process_script.h"

namespace varnek::platform {

namespace {

struct ProcessState {
  std::mutex mutex;
  bool attached = false;
  std::vector<headless::RecordedSpawn> spawns;
  std::map<std::string, std::string> failures;  // program -> error text
  std::map<std::string, int> ends;              // program -> status it ends with at once
};

ProcessState& state() {
  static ProcessState s;
  return s;
}

Status record(bool in_job, const std::vector<std::string>& argv) {
  std::lock_guard lock(state().mutex);
  if (!argv.empty()) {
    auto failure = state().failures.find(argv.front());
    if (failure != state().failures.end()) return make_error(failure->second);
  }
  state().spawns.push_back({in_job, argv});
  return {};
}

}  // namespace

void attach_kill_on_close_job() {
  std::lock_guard lock(state().mutex);
  state().attached = true;
}

Status spawn_in_job(const std::vector<std::string>& argv) {
  return record(true, argv);
}

Status spawn_detached_process(const std::vector<std::string>& argv) {
  return record(false, argv);
}

Result<std::optional<int>> spawn_detached_watched(const std::vector<std::string>& argv,
                                                  std::chrono::milliseconds) {
  Status started = record(false, argv);
  if (!started) return make_error(started.error());
  std::lock_guard lock(state().mutex);
  auto end = argv.empty() ? state().ends.end() : state().ends.find(argv.front());
  if (end == state().ends.end()) return std::optional<int>();
  return std::optional<int>(end->second);
}

namespace headless {

bool kill_on_close_job_attached() {
  std::lock_guard lock(state().mutex);
  return state().attached;
}

std::vector<RecordedSpawn> recorded_spawns() {
  std::lock_guard lock(state().mutex);
  return state().spawns;
}

void fail_spawns_of(std::string program, std::string error) {
  std::lock_guard lock(state().mutex);
  state().failures[std::move(program)] = std::move(error);
}

void end_watched_spawns_of(std::string program, int status) {
  std::lock_guard lock(state().mutex);
  state().ends[std::move(program)] = status;
}

void reset_spawns() {
  std::lock_guard lock(state().mutex);
  state().spawns.clear();
  state().failures.clear();
  state().ends.clear();
}

}  // namespace headless

}  // namespace varnek::platform
