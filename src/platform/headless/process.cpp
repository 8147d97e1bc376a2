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

void reset_spawns() {
  std::lock_guard lock(state().mutex);
  state().spawns.clear();
  state().failures.clear();
}

}  // namespace headless

}  // namespace varnek::platform
