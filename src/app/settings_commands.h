// update_settings: the pages' way to change settings, one key or several at a time.
#pragma once

#include "settings/settings.h"
#include "settings/settings_patch.h"
#include "shell/facilities.h"
#include "shell/invoke.h"

namespace varnek::app {

// The record with the patch's present keys merged in order: opacity clamped to 0.1..1.0, a
// hotkey only when it parses, tracking_source only when "log", "off" or "rcon". A rejected
// value is dropped and the old one stays.
settings::Settings merge_settings_patch(const settings::Settings& current,
                                        const settings::SettingsPatch& patch);

// For each hotkey whose text changed to one that parses: the old shortcut is unregistered (when
// it parses) and the new one registered. Failures are dropped.
void reregister_changed_hotkeys(shell::GlobalShortcut& shortcuts, const settings::Settings& before,
                                const settings::Settings& after);

// The command body: argument patch; replies the whole new record. A change that cannot be saved
// (a password that cannot be protected, a record too large to read back at the next start) is
// refused, and nothing changes; a save that fails is answered with its error, the change kept.
void update_settings(shell::InvokeCall& call);

}  // namespace varnek::app
