#include "platform/url_opener.h"

#include <mutex>

#include "platform/headless/url_opener_script.h"

namespace varnek::platform {

namespace {

struct OpenerState {
  std::mutex mutex;
  std::vector<std::string> opened;
  std::optional<std::string> failure;
};

OpenerState& state() {
  static OpenerState s;
  return s;
}

}  // namespace

Status open_url(const std::string& url) {
  OpenerState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.failure) return make_error(*s.failure);
  s.opened.push_back(url);
  return {};
}

namespace headless {

std::vector<std::string> opened_urls() {
  std::lock_guard lock(state().mutex);
  return state().opened;
}

void clear_opened_urls() {
  std::lock_guard lock(state().mutex);
  state().opened.clear();
}

void set_open_url_failure(std::optional<std::string> error) {
  std::lock_guard lock(state().mutex);
  state().failure = std::move(error);
}

}  // namespace headless

}  // namespace varnek::platform
