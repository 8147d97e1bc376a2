// Test view of the headless process layer: whether the job was attached and which programs
// were asked to start. Nothing is started.
#pragma once

#include <string>
#include <vector>

namespace varnek::platform::headless {

struct RecordedSpawn {
  bool in_job = false;
  std::vector<std::string> argv;
};

bool kill_on_close_job_attached();
std::vector<RecordedSpawn> recorded_spawns();

}  // namespace varnek::platform::headless
