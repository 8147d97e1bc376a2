#include "platform/process.h"

#include <mutex>

#include "platform/headless/process_script.h"

namespace varnek::platform {

namespace {

struct ProcessState {
  std::mutex mutex;
  bool attached = false;
  std::vector<headless::RecordedSpawn> spawns;
};

ProcessState& state() {
  static ProcessState s;
  return s;
}

Status record(bool in_job, const std::vector<std::string>& argv) {
  std::lock_guard lock(state().mutex);
  state().spawns.push_back({in_job, argv});
  return {};
}

}  // namespace

void attach_kill_on_close_job() {
  std::lock_guard lock(state().mutex);
  state().attached = true;
}

Status spawn_in_job(const std::vector<std::string>& argv) { return record(true, argv); }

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

}  // namespace headless

}  // namespace varnek::platform
