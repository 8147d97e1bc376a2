// A command's change of the managed record, which the command saves and answers. The file's text
// is made once, away from the mutex, and is both what decides whether the change can be taken
// and what the save writes; the mutex is held only to copy and edit the record, to take the
// edited one and to keep what the save leaves to keep.
#pragma once

#include <functional>

#include "common/result.h"
#include "settings/last_read.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "shell/app.h"

namespace varnek::settings {

struct SettingsChange {
  Settings record;  // the changed record, now the managed one
  SettingsFileText text;
  LastRead last;  // the managed one as it was, for the save
};

// Edits a copy of the managed record under the mutex and, once the copy's text is made, takes it
// as the managed record. A change whose text cannot be made is refused whole, with the reason,
// and nothing changes: a password that cannot be protected could not be saved, nor could any
// change after it, and neither could a record larger than a start reads back.
Result<SettingsChange> change_settings(const shell::App& app,
                                       const std::function<void(Settings&)>& edit);

// Writes the change's text. When that fails the change stays in effect, and the error says so.
Status save_change(const shell::App& app, SettingsChange& change);

}  // namespace varnek::settings
