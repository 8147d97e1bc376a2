#include "rcon/rcon_config.h"

#include <utility>

namespace varnek::rcon {

RconConfigSlot& rcon_config_slot() {
  // A function-local static: created on the first lock, from whichever thread comes first.
  static RconConfigSlot slot;
  return slot;
}

void replace_rcon_config(RconConfigSlot& slot, std::optional<RconConfig> config) {
  std::lock_guard lock(slot.mutex);
  slot.active = config.has_value();
  slot.config = std::move(config);
}

}  // namespace varnek::rcon
