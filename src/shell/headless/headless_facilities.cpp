#include "shell/headless/headless_facilities.h"

#include <algorithm>

namespace varnek::shell {

Status HeadlessGlobalShortcut::register_shortcut(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  calls_.push_back("register " + shortcut_to_string(shortcut));
  for (const auto& [failing, error] : failures_)
    if (failing == shortcut) return make_error(error);
  if (std::find(registered_.begin(), registered_.end(), shortcut) != registered_.end())
    return make_error(shortcut_to_string(shortcut) + " is already registered");
  registered_.push_back(shortcut);
  return {};
}

Status HeadlessGlobalShortcut::unregister_shortcut(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  calls_.push_back("unregister " + shortcut_to_string(shortcut));
  auto it = std::find(registered_.begin(), registered_.end(), shortcut);
  if (it == registered_.end())
    return make_error(shortcut_to_string(shortcut) + " is not registered");
  registered_.erase(it);
  return {};
}

bool HeadlessGlobalShortcut::is_registered(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  return std::find(registered_.begin(), registered_.end(), shortcut) != registered_.end();
}

void HeadlessGlobalShortcut::fail_registration(const Shortcut& shortcut, std::string error) {
  std::lock_guard lock(mutex_);
  std::erase_if(failures_, [&](const auto& f) { return f.first == shortcut; });
  if (!error.empty()) failures_.emplace_back(shortcut, std::move(error));
}

std::vector<std::string> HeadlessGlobalShortcut::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<Shortcut> HeadlessGlobalShortcut::registered() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

Status HeadlessAutostart::enable() {
  std::lock_guard lock(mutex_);
  calls_.push_back("enable");
  if (!failure_.empty()) return make_error(failure_);
  enabled_ = true;
  return {};
}

Status HeadlessAutostart::disable() {
  std::lock_guard lock(mutex_);
  calls_.push_back("disable");
  if (!failure_.empty()) return make_error(failure_);
  enabled_ = false;
  return {};
}

Result<bool> HeadlessAutostart::is_enabled() {
  std::lock_guard lock(mutex_);
  calls_.push_back("is_enabled");
  if (!failure_.empty()) return make_error(failure_);
  return enabled_;
}

void HeadlessAutostart::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

void HeadlessAutostart::fail(std::string error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

std::vector<std::string> HeadlessAutostart::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::optional<PickedPath> HeadlessDialog::pick_file(const DialogOptions& options) {
  return answer(false, options);
}

std::optional<PickedPath> HeadlessDialog::pick_folder(const DialogOptions& options) {
  return answer(true, options);
}

std::optional<PickedPath> HeadlessDialog::answer(bool folder, const DialogOptions& options) {
  std::lock_guard lock(mutex_);
  requests_.push_back({folder, options});
  if (answers_.empty()) return std::nullopt;
  std::optional<PickedPath> next = std::move(answers_.front());
  answers_.pop_front();
  return next;
}

void HeadlessDialog::answer_next(std::optional<PickedPath> answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::vector<HeadlessDialog::Request> HeadlessDialog::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

Result<std::optional<UpdateInfo>> HeadlessUpdater::check() {
  std::lock_guard lock(mutex_);
  return script_.check;
}

Status HeadlessUpdater::download_and_install(const UpdateInfo& update) {
  std::lock_guard lock(mutex_);
  if (script_.install) script_.installed.push_back(update);
  return script_.install;
}

}  // namespace varnek::shell
