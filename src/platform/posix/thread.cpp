#include "platform/thread.h"

#include <pthread.h>

#include <memory>
#include <string>

#include "platform/os_error.h"
#include "platform/process.h"

namespace varnek::platform {

namespace {

void* run_body(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

// Starts the thread; on failure the body is released here and the error number returned.
int start(pthread_t& thread, const pthread_attr_t* attributes, std::function<void()> body) {
  auto* owned = new std::function<void()>(std::move(body));
  int code = pthread_create(&thread, attributes, run_body, owned);
  if (code != 0) delete owned;
  return code;
}

}  // namespace

Status run_joined_with_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  int code = pthread_attr_init(&attributes);
  if (code != 0) return make_error(os_error_text(code));
  code = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (code == 0) code = start(thread, &attributes, std::move(body));
  pthread_attr_destroy(&attributes);
  if (code != 0) return make_error(os_error_text(code));
  pthread_join(thread, nullptr);
  return {};
}

void spawn_detached(std::function<void()> body) {
  pthread_t thread{};
  int code = start(thread, nullptr, std::move(body));
  if (code != 0) fatal_exit("failed to spawn thread: " + os_error_text(code));
  pthread_detach(thread);
}

}  // namespace varnek::platform
