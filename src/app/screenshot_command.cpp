#include "app/screenshot_command.h"

#include "app/command_args.h"
#include "capture/screenshot_locate.h"
#include "shell/app.h"
#include "shell/runtime.h"

namespace varnek::app {

void trigger_screenshot_capture(shell::InvokeCall& call) {
  auto allow = arg_optional_bool(call, "allowScreenFallback");
  if (!allow) {
    call.reply.reject(allow.error());
    return;
  }
  const bool allow_screen_fallback = allow->value_or(false);
  shell::AppHandle app = call.app;
  shell::Responder reply = call.reply;
  app->runtime().run_blocking(
      [app, allow_screen_fallback] {
        return capture::capture_and_locate(app, allow_screen_fallback);
      },
      std::function<void(Result<Result<capture::ScreenshotCaptureResult>>)>(
          [reply](Result<Result<capture::ScreenshotCaptureResult>> outcome) mutable {
            if (!outcome) {
              reply.reject("join error: " + outcome.error());
            } else if (!*outcome) {
              reply.reject(outcome->error());
            } else {
              reply.resolve(capture::screenshot_capture_result_json(outcome->value()));
            }
          }));
}

}  // namespace varnek::app
