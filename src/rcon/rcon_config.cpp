#include "rcon/rcon_config.h"

#include <utility>

namespace varnek::rcon {

RconConfigSlot& rcon_config_slot() {
  // A function-local static: created on the first lock, from whichever thread comes first.
  // Never destroyed: the session thread may still wait on it while the process ends.
  static RconConfigSlot* slot = new RconConfigSlot;
  return *slot;
}

void replace_rcon_config(RconConfigSlot& slot, std::optional<RconConfig> config) {
  {
    std::lock_guard lock(slot.mutex);
    slot.active = config.has_value();
    slot.config = std::move(config);
    ++slot.version;
  }
  slot.replaced.notify_all();
}

void wait_for_rcon_config_change(RconConfigSlot& slot, std::uint64_t seen, std::stop_token stop) {
  std::unique_lock lock(slot.mutex);
  slot.replaced.wait(lock, stop, [&] { return slot.version != seen; });
}

}  // namespace varnek::rcon
