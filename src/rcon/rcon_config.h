// Where the RCON session's target lives: the process-wide slot RCON_CONFIG, rewritten by
// apply_settings after every load or change of the settings and read by the session thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace varnek::rcon {

// The target of an RCON connection; also the argument of the one-shot exchange.
struct RconConfig {
  std::string host;
  std::string password;
  std::string player_name;  // may be empty; trimmed only when the command is built
  std::uint16_t port = 0;

  bool operator==(const RconConfig&) const = default;
};

// Held only to copy, compare or replace the contents, never across network work.
struct RconConfigSlot {
  std::mutex mutex;
  std::optional<RconConfig> config;
  bool active = false;  // true exactly when config is present
  // Counts the replacements, so that an idle session thread sleeps until the next one instead
  // of looking at the slot on a timer.
  std::uint64_t version = 0;
  std::condition_variable_any replaced;
};

// The slot RCON_CONFIG, created empty and inactive on its first use.
RconConfigSlot& rcon_config_slot();

// Replaces both fields under the slot's lock: active becomes config.has_value().
void replace_rcon_config(RconConfigSlot& slot, std::optional<RconConfig> config);

// Returns once the slot has been replaced since it was at version seen, or stop is requested.
void wait_for_rcon_config_change(RconConfigSlot& slot, std::uint64_t seen, std::stop_token stop);

}  // namespace varnek::rcon
