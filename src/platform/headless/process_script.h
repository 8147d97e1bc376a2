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
// Every later watched start of the program is recorded and ends at once with the status.
void end_watched_spawns_of(std::string program, int status);
// Forgets the recorded starts, the scripted failures and the scripted ends.
void reset_spawns();

}  // namespace varnek::platform::headless
