#include "auto_pin/auto_pin_state.h"

#include <vector>

namespace varnek::auto_pin {

namespace {

SharedSlot<AutoPinState>& auto_pin_slot() {
  // Never destroyed: the tailer thread may still wait on it while the process ends.
  static auto* slot = new SharedSlot<AutoPinState>;
  return *slot;
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    std::string_view part = path.substr(start, i - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = i + 1;
  }
  return parts;
}

// A leading separator is a root, not a component: "/var/log" and "var/log" differ.
bool rooted(std::string_view path) {
  return !path.empty() && (path.front() == '/' || path.front() == '\\');
}

}  // namespace

AutoPinStateLock lock_auto_pin_state() {
  return auto_pin_slot().lock();
}

bool same_log_path(std::string_view a, std::string_view b) {
  return rooted(a) == rooted(b) && components(a) == components(b);
}

void auto_pin_configure(std::optional<AutoPinConfig> config) {
  auto state = lock_auto_pin_state();
  std::optional<AutoPinConfig> old = std::move(state->config);
  state->config = std::move(config);
  const std::optional<AutoPinConfig>& now = state->config;
  bool switched = old.has_value() != now.has_value();
  bool moved = old && now && !same_log_path(old->log_path, now->log_path);
  if (switched || moved) {
    state->offset = 0;
    state->last_size = 0;
    state->in_long_line = false;
  }
  const bool same =
      !switched && (!now || (old->log_path == now->log_path && old->pattern == now->pattern));
  if (!same) ++state->generation;
  if (now) auto_pin_slot().notify_all();
}

void wait_for_auto_pin_config() {
  auto_pin_slot().wait_until([](const AutoPinState& state) { return state.config.has_value(); });
}

}  // namespace varnek::auto_pin
