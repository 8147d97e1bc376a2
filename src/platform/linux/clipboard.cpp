// The clipboard through GTK, which serves the text to other programs from the main loop: the
// text is set there, and a caller on another thread waits for the outcome.
#include "platform/clipboard.h"

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace varnek::platform {
namespace {

// Long enough for a busy main loop, short enough that a stalled one does not hold the caller.
constexpr std::chrono::seconds kMainLoopAnswer{5};

void offer_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer text) {
  const auto* value = static_cast<const std::string*>(text);
  gtk_selection_data_set_text(selection, value->data(), static_cast<gint>(value->size()));
}

void forget_text(GtkClipboard*, gpointer text) {
  delete static_cast<std::string*>(text);
}

// On the main thread.
Status set_text_now(const std::string& text) {
  if (gdk_display_get_default() == nullptr) {
    return make_error("the clipboard cannot be opened: GTK has no display");
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return make_error("the clipboard cannot be opened");
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  auto* owned = new std::string(text);
  const gboolean taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                     offer_text, forget_text, owned);
  gtk_target_table_free(targets, count);
  if (!taken) {
    delete owned;  // GTK keeps no callback when it could not take the clipboard
    return make_error("the clipboard could not be taken over from its owner");
  }
  // A clipboard manager keeps the text once this process ends.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  gtk_clipboard_store(clipboard);
  return {};
}

struct Request {
  std::string text;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;  // the caller stopped waiting: the clipboard must stay as it was
  Status result;
};

gboolean run_request(gpointer data) {
  auto& request = **static_cast<std::shared_ptr<Request>*>(data);
  std::lock_guard lock(request.mutex);
  if (request.abandoned) return G_SOURCE_REMOVE;
  request.result = set_text_now(request.text);
  request.done = true;
  request.answered.notify_all();
  return G_SOURCE_REMOVE;
}

void drop_request(gpointer data) {
  delete static_cast<std::shared_ptr<Request>*>(data);
}

}  // namespace

Status set_clipboard_text(std::string_view text) {
  GMainContext* context = g_main_context_default();
  if (g_main_context_is_owner(context)) return set_text_now(std::string(text));
  // A context nobody holds is one no main loop runs: the request would wait forever.
  if (g_main_context_acquire(context)) {
    g_main_context_release(context);
    return make_error("the clipboard is not available: the main loop is not running");
  }
  auto request = std::make_shared<Request>();
  request->text = std::string(text);
  g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, run_request,
                             new std::shared_ptr<Request>(request), drop_request);
  std::unique_lock lock(request->mutex);
  if (!request->answered.wait_for(lock, kMainLoopAnswer, [&] { return request->done; })) {
    request->abandoned = true;
    return make_error("the clipboard is not available: the main loop did not answer");
  }
  return std::move(request->result);
}

}  // namespace varnek::platform
