#include "shell/events.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/ascii.h"

namespace varnek::shell {

std::uint64_t EventHub::listen(std::string_view window_label, std::string_view event) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  subscriptions_.push_back({id, std::string(window_label), std::string(event)});
  return id;
}

void EventHub::unlisten(std::string_view window_label, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(subscriptions_, [&](const Subscription& s) {
    return s.id == id && s.window_label == window_label;
  });
}

void EventHub::forget_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(subscriptions_,
                [&](const Subscription& s) { return s.window_label == window_label; });
}

std::vector<std::uint64_t> EventHub::listeners(std::string_view window_label,
                                               std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> ids;
  for (const Subscription& s : subscriptions_)
    if (s.window_label == window_label && s.event == event) ids.push_back(s.id);
  return ids;
}

bool valid_event_name(std::string_view event) {
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return ascii::is_alnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  return "window.__varnek_event(" + nlohmann::json(std::string(event)).dump() + ", " +
         std::string(payload_json) + ")";
}

}  // namespace varnek::shell
