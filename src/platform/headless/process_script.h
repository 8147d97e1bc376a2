// Test view of the headless process layer: whether the job was attached and which programs
// were asked to start, and which starts fail. Nothing is started.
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
// Every later start of the program (argv[0]) fails with the error text and is not recorded.
void fail_spawns_of(std::string program, std::string error);
// Forgets the recorded starts and the scripted failures.
void reset_spawns();

}  // namespace varnek::platform::headless
