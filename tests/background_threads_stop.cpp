// Linked into every test program that starts the system's background threads (the setup hook,
// the pairing listener, the hotkeys): once every test has run, the threads are stopped and joined
// before the exit handlers destroy what they use, such as the headless desktop's script.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/thread.h"

namespace {

// A safety net against a loop that does not end, not a time to assert on: each loop ends as soon
// as it is asked to, a connection within its 2 s time-outs.
constexpr std::chrono::seconds kBound{60};

class BackgroundThreadsStop : public testing::Environment {
 public:
  void TearDown() override {
    EXPECT_TRUE(varnek::platform::stop_threads(kBound))
        << "a background thread did not end once asked to stop";
  }
};

[[maybe_unused]] testing::Environment* const kStop =
    testing::AddGlobalTestEnvironment(new BackgroundThreadsStop);

}  // namespace
