#include "settings/settings_change.h"

#include <mutex>
#include <utility>

namespace varnek::settings {

Result<SettingsChange> change_settings(const shell::App& app,
                                       const std::function<void(Settings&)>& edit) {
  ManagedSettings& managed = app.state<ManagedSettings>();
  SettingsChange change;
  {
    std::lock_guard lock(managed.mutex);
    change.record = clone_settings(managed.value);
    change.last = managed.last_read;
    edit(change.record);
  }
  Result<SettingsFileText> text = settings_text(app, change.record, change.last);
  if (!text) return make_error(text.error() + "; the change is not taken");
  if (Status fits = check_settings_file_size(*text); !fits) return std::move(fits).take_error();
  change.text = std::move(text).value();
  {
    // Every change runs on the main thread: the record is still the one the copy was taken of.
    std::lock_guard lock(managed.mutex);
    managed.value = clone_settings(change.record);
  }
  return change;
}

Status save_change(const shell::App& app, SettingsChange& change) {
  Status written = write_settings(change.text, change.last);
  {
    ManagedSettings& managed = app.state<ManagedSettings>();
    std::lock_guard lock(managed.mutex);
    managed.last_read = std::move(change.last);
  }
  if (written) return {};
  return make_error("the settings could not be saved: " + written.error() +
                    "; the change holds until the overlay ends and is saved with the next change "
                    "that can be");
}

}  // namespace varnek::settings
