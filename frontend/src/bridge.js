// The one way these pages reach the native side: the shell injects its bridge into every
// page before any of our scripts run.
export function invoke(command, args = {}, options) {
  const bridge = window.__VARNEK__;
  if (!bridge || typeof bridge.invoke !== "function") {
    return Promise.reject(new Error("native bridge unavailable"));
  }
  return bridge.invoke(command, args, options);
}
