// AUTO_PIN_STATE: the tailer's configuration and its place in the followed file, shared by
// auto_pin_configure (main thread) and the tailer thread. Held only to copy or replace fields,
// and by the tailer while it compiles a changed pattern.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auto_pin/auto_pin.h"
#include "common/regex.h"
#include "common/shared_slot.h"

namespace varnek::auto_pin {

struct AutoPinState {
  std::string cached_pattern;
  std::optional<AutoPinConfig> config;
  // offset == 0 and last_size == 0: the file has not been seen yet.
  std::uint64_t offset = 0;
  std::uint64_t last_size = 0;
  std::optional<Regex> cached_regex;  // absent after a failed compile
  // Counts the changes of config: a pass stores nothing and reports nothing for a configuration
  // that changed while it ran.
  std::uint64_t generation = 0;
  // The line at offset began before it and is longer than one read: it is skipped to its end.
  bool in_long_line = false;
};

using AutoPinStateLock = SharedSlot<AutoPinState>::Lock;

// Locks the process-wide slot, created with the initial values on its first use.
AutoPinStateLock lock_auto_pin_state();

// Returns once the slot holds a configuration: a tailer with nothing to follow has no reason
// to wake up.
void wait_for_auto_pin_config();

// Two spellings of a log path name the same file: "/" and "\" both separate, empty and "."
// components do not count, names compare exactly.
bool same_log_path(std::string_view a, std::string_view b);

}  // namespace varnek::auto_pin
