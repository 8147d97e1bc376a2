// Which page listens for which event. A page subscribes through the shell's listen command
// and is then sent window.__varnek_event(name, payload) for each emitted event of that name.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace varnek::shell {

class EventHub {
 public:
  // The id the page later passes to unlisten.
  std::uint64_t listen(std::string_view window_label, std::string_view event);
  void unlisten(std::string_view window_label, std::uint64_t id);
  // A page that navigated away took its handlers with it.
  void forget_window(std::string_view window_label);

  // The subscription ids of the window for the event, in subscription order.
  std::vector<std::uint64_t> listeners(std::string_view window_label, std::string_view event) const;

 private:
  struct Subscription {
    std::uint64_t id;
    std::string window_label;
    std::string event;
  };
  mutable std::mutex mutex_;
  std::vector<Subscription> subscriptions_;
  std::uint64_t next_id_ = 1;
};

// Event names as pages may use them: letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view event);

// The script that hands one event to a page's handlers.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace varnek::shell
