// trigger_screenshot_capture: one screenshot locate asked for by a page, which may allow the
// primary-monitor fallback.
#pragma once

#include "shell/invoke.h"

namespace varnek::app {

// Argument `allowScreenFallback` (optional boolean). The capture and search run on the runtime's
// blocking pool; the reply is the ScreenshotCaptureResult's JSON or an error text.
void trigger_screenshot_capture(shell::InvokeCall& call);

}  // namespace varnek::app
