#include "app/update_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "dispatch_call.h"
#include "shell/page_commands.h"
#include "test_support.h"

namespace {

using varnek::Error;
using varnek::Status;
using varnek::shell::Answer;
using varnek::shell::HeadlessUpdateScript;
using varnek::shell::UpdateInfo;
using varnek::testing::dispatch_call;
using varnek::testing_support::eventually;

std::optional<UpdateInfo> found(std::string version, std::optional<std::string> notes) {
  UpdateInfo update;
  update.version = std::move(version);
  update.notes = std::move(notes);
  return update;
}

std::shared_ptr<varnek::shell::HeadlessApp> app_with(
    const std::function<void(HeadlessUpdateScript&)>& script) {
  varnek::shell::AppConfig config;
  config.version = "0.5.17";
  auto app = varnek::testing::bare_app(std::move(config));
  app->script_updates(script);
  return app;
}

// Holds the app's updater (its script locked) from its making until release(): an install asked
// for meanwhile waits for it.
class HeldUpdater {
 public:
  explicit HeldUpdater(varnek::shell::HeadlessApp& app)
      : holder_([&app, this] {
          app.script_updates([this](HeadlessUpdateScript&) {
            locked_.set_value();
            release_.get_future().wait();
          });
        }) {
    locked_.get_future().wait();
  }
  void release() {
    release_.set_value();
    holder_.join();
  }

 private:
  std::promise<void> locked_;
  std::promise<void> release_;
  std::thread holder_;
};

// A call's answer, taken on the main thread into answers.
varnek::shell::Responder answer_into(varnek::shell::HeadlessApp& app,
                                     std::vector<Answer>& answers) {
  return varnek::shell::Responder([&app, &answers](bool ok, std::string payload) {
    app.run_on_main_thread([&answers, ok, payload = std::move(payload)] {
      answers.push_back(Answer{ok, payload});
    });
  });
}

TEST(UpdateCommands, CheckReportsEachOutcomeInsideItsResult) {
  struct Case {
    const char* name;
    std::function<void(HeadlessUpdateScript&)> script;
    const char* reply;
  } cases[] = {
      {"none", [](HeadlessUpdateScript&) {},
       R"({"available":false,"current_version":"0.5.17","new_version":null,"notes":null,"error":null})"},
      {"found with notes", [](HeadlessUpdateScript& s) { s.check = found("0.6.0", "Fixes \"x\""); },
       R"({"available":true,"current_version":"0.5.17","new_version":"0.6.0","notes":"Fixes \"x\"","error":null})"},
      {"found without notes",
       [](HeadlessUpdateScript& s) { s.check = found("0.6.0", std::nullopt); },
       R"({"available":true,"current_version":"0.5.17","new_version":"0.6.0","notes":null,"error":null})"},
      {"check fails", [](HeadlessUpdateScript& s) { s.check = Error{"network unreachable"}; },
       R"({"available":false,"current_version":"0.5.17","new_version":null,"notes":null,"error":"check failed: network unreachable"})"},
      {"no updater", [](HeadlessUpdateScript& s) { s.unavailable = "no endpoint"; },
       R"({"available":false,"current_version":"0.5.17","new_version":null,"notes":null,"error":"updater unavailable: no endpoint"})"},
  };
  for (const Case& c : cases) {
    auto app = app_with(c.script);
    EXPECT_EQ(dispatch_call(app, "check_for_updates"), (Answer{true, c.reply})) << c.name;
  }
}

TEST(UpdateCommands, InstallFailsWithItsTextsAndKeepsRunning) {
  struct Case {
    std::function<void(HeadlessUpdateScript&)> script;
    const char* error;
  } cases[] = {
      {[](HeadlessUpdateScript& s) { s.unavailable = "no endpoint"; },
       "updater unavailable: no endpoint"},
      {[](HeadlessUpdateScript& s) { s.check = Error{"timed out"}; }, "check failed: timed out"},
      {[](HeadlessUpdateScript&) {}, "no update available"},
      {[](HeadlessUpdateScript& s) {
         s.check = found("0.6.0", std::nullopt);
         s.install = Error{"signature mismatch"};
       },
       "install failed: signature mismatch"},
  };
  for (const Case& c : cases) {
    auto app = app_with(c.script);
    EXPECT_EQ(dispatch_call(app, "install_update"), (Answer{false, c.error}));
    EXPECT_EQ(app->restarts(), 0);
  }
}

// A page told that an install failed may ask for it again at once: the answer comes once the
// failed install has let go.
TEST(UpdateCommands, AnInstallAskedForAgainOnItsFailureIsTried) {
  auto app = app_with([](HeadlessUpdateScript& s) {
    s.check = found("0.6.0", std::nullopt);
    s.install = Error{"signature mismatch"};
  });
  std::vector<Answer> answers;
  std::function<void()> ask = [&] {
    varnek::shell::InvokeCall call;
    call.name = "install_update";
    call.app = app;
    call.reply = varnek::shell::Responder([&](bool ok, std::string payload) {
      answers.push_back(Answer{ok, std::move(payload)});
      if (answers.size() == 1) ask();
    });
    varnek::app::install_update(call);
  };
  ask();
  EXPECT_EQ(answers, (std::vector<Answer>{{false, "install failed: signature mismatch"},
                                          {false, "install failed: signature mismatch"}}));
  EXPECT_EQ(app->restarts(), 0);
}

TEST(UpdateCommands, InstallOfAFoundUpdateRestartsWithoutAnswer) {
  auto app = app_with([](HeadlessUpdateScript& s) { s.check = found("0.6.0", std::nullopt); });
  std::optional<Answer> answer;
  varnek::shell::InvokeCall call;
  call.name = "install_update";
  call.app = app;
  call.reply = varnek::shell::Responder([&](bool ok, std::string payload) {
    answer = Answer{ok, std::move(payload)};
  });
  ASSERT_TRUE(varnek::app::invoke_handler(call));
  // The restart comes from a worker and posts nothing to the loop: look until it is there.
  eventually([&] { return app->restarts() != 0; });
  EXPECT_EQ(app->restarts(), 1);
  ASSERT_EQ(app->installed_updates().size(), 1u);
  EXPECT_EQ(app->installed_updates()[0].version, "0.6.0");
  EXPECT_FALSE(answer.has_value());
}

TEST(UpdateCommands, ASecondInstallWhileOneIsUnderWayIsRefused) {
  auto app = app_with([](HeadlessUpdateScript& s) { s.check = found("0.6.0", std::nullopt); });
  // The updater is held until both calls have been made: one of them is then waiting for it, the
  // other has to answer without it.
  HeldUpdater held(*app);
  std::vector<Answer> answers;
  for (int i = 0; i < 2; ++i) {
    varnek::shell::InvokeCall call;
    call.name = "install_update";
    call.app = app;
    call.reply = answer_into(*app, answers);
    ASSERT_TRUE(varnek::app::invoke_handler(call));
  }
  app->wait_until([&] { return !answers.empty(); });
  held.release();
  eventually([&] { return app->restarts() != 0; });
  app->run_until_idle();
  EXPECT_EQ(answers, (std::vector<Answer>{{false, "an update is already being installed"}}));
  EXPECT_EQ(app->installed_updates().size(), 1u);
  EXPECT_EQ(app->restarts(), 1);

  // Once that install is over, the next one is no longer refused.
  EXPECT_EQ(dispatch_call(app_with([](HeadlessUpdateScript&) {}), "install_update"),
            (Answer{false, "no update available"}));
}

// The settings page's install command and the updater facility's download_and_install, which
// the web service's pages may call, are one install: asked for at once, in either order, the
// package runs once and the later call is refused.
TEST(UpdateCommands, TheInstallCommandAndTheFacilitysInstallAreOneInstall) {
  using Start = bool (*)(varnek::shell::InvokeCall&);
  const Start command = [](varnek::shell::InvokeCall& call) {
    call.name = "install_update";
    return varnek::app::invoke_handler(call);
  };
  const Start facility = [](varnek::shell::InvokeCall& call) {
    call.name = "plugin:updater|download_and_install";
    return varnek::shell::run_facility_command("updater", "download_and_install", call);
  };
  for (const auto& [first, second] : {std::pair{command, facility}, std::pair{facility, command}}) {
    auto app = app_with([](HeadlessUpdateScript& s) { s.check = found("0.6.0", std::nullopt); });
    HeldUpdater held(*app);
    std::vector<Answer> answers;
    for (Start start : {first, second}) {
      varnek::shell::InvokeCall call;
      call.app = app;
      call.reply = answer_into(*app, answers);
      ASSERT_TRUE(start(call));
      // The first has taken the install before the second is asked for: a probe that finds it
      // free fails, which lets it go again.
      if (start == first)
        eventually([&] {
          Status probe = app->install_update_once([] { return Status(Error{"probe"}); });
          return probe.error() == "an update is already being installed";
        });
    }
    app->wait_until([&] { return !answers.empty(); });
    held.release();
    eventually([&] { return app->installed_updates().size() == 1; });
    app->run_until_idle();
    EXPECT_EQ(answers.front(), (Answer{false, "an update is already being installed"}));
    EXPECT_EQ(app->installed_updates().size(), 1u);
  }
}

}  // namespace
