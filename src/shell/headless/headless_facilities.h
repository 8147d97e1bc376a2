// The facilities of the headless shell: in memory, recording what was asked of them and
// answering as the test scripted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/facilities.h"

namespace varnek::shell {

class HeadlessGlobalShortcut : public GlobalShortcut {
 public:
  Status register_shortcut(const Shortcut& shortcut) override;
  Status unregister_shortcut(const Shortcut& shortcut) override;
  bool is_registered(const Shortcut& shortcut) override;

  // Registration of this shortcut fails with the text (an empty text clears it).
  void fail_registration(const Shortcut& shortcut, std::string error);
  // "register Ctrl+M", "unregister Ctrl+M", in call order (failed attempts included).
  std::vector<std::string> calls() const;
  std::vector<Shortcut> registered() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Shortcut> registered_;
  std::vector<std::pair<Shortcut, std::string>> failures_;
  std::vector<std::string> calls_;
};

class HeadlessAutostart : public Autostart {
 public:
  Status enable() override;
  Status disable() override;
  Result<bool> is_enabled() override;

  void set_enabled(bool enabled);
  // enable, disable and is_enabled fail with the text (an empty text clears it).
  void fail(std::string error);
  std::vector<std::string> calls() const;  // "enable", "disable", "is_enabled"

 private:
  mutable std::mutex mutex_;
  bool enabled_ = false;
  std::string failure_;
  std::vector<std::string> calls_;
};

class HeadlessDialog : public Dialog {
 public:
  struct Request {
    bool folder = false;
    DialogOptions options;
  };

  std::optional<PickedPath> pick_file(const DialogOptions& options) override;
  std::optional<PickedPath> pick_folder(const DialogOptions& options) override;

  // The answers of the next dialogs, in order; a dialog with none scripted is cancelled.
  void answer_next(std::optional<PickedPath> answer);
  std::vector<Request> requests() const;

 private:
  std::optional<PickedPath> answer(bool folder, const DialogOptions& options);
  mutable std::mutex mutex_;
  std::deque<std::optional<PickedPath>> answers_;
  std::vector<Request> requests_;
};

// What the headless updater answers; shared by every updater the app hands out.
struct HeadlessUpdateScript {
  std::optional<std::string> unavailable;  // App::updater() fails with this text
  Result<std::optional<UpdateInfo>> check = std::optional<UpdateInfo>();
  Status install;
  std::vector<UpdateInfo> installed;
};

class HeadlessUpdater : public Updater {
 public:
  HeadlessUpdater(std::mutex& mutex, HeadlessUpdateScript& script)
      : mutex_(mutex), script_(script) {}
  Result<std::optional<UpdateInfo>> check() override;
  Status download_and_install(const UpdateInfo& update) override;

 private:
  std::mutex& mutex_;
  HeadlessUpdateScript& script_;
};

}  // namespace varnek::shell
