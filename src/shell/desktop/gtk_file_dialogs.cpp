#include "shell/desktop/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "common/ascii.h"
#include "shell/desktop/main_thread.h"

namespace varnek::shell::desktop {
namespace {

using Answer = std::optional<PickedPath>;

Answer chosen(GtkFileChooser* chooser) {
  if (char* file = gtk_file_chooser_get_filename(chooser)) {
    PickedPath picked{true, file};
    g_free(file);
    return picked;
  }
  if (char* uri = gtk_file_chooser_get_uri(chooser)) {
    PickedPath picked{false, uri};
    g_free(uri);
    return picked;
  }
  return std::nullopt;
}

GtkWidget* new_chooser(GtkFileChooserAction action, const DialogOptions& options) {
  const char* accept = action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Select" : "_Open";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      options.title.empty() ? nullptr : options.title.c_str(), nullptr, action, "_Cancel",
      GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, FALSE);
  if (options.start_dir) gtk_file_chooser_set_current_folder(chooser, options.start_dir->c_str());
  for (const FileFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

// The chooser answers through its response signal, so the main loop goes on meanwhile.
void run_chooser(GtkFileChooserAction action, const DialogOptions& options,
                 std::shared_ptr<std::promise<Answer>> done) {
  GtkWidget* dialog = new_chooser(action, options);
  auto* slot = new std::shared_ptr<std::promise<Answer>>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
        auto* answer = static_cast<std::shared_ptr<std::promise<Answer>>*>(data);
        (*answer)->set_value(response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(d))
                                                             : std::nullopt);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      slot,
      +[](gpointer data, GClosure*) {
        delete static_cast<std::shared_ptr<std::promise<Answer>>*>(data);
      },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

Answer pick(GtkFileChooserAction action, const DialogOptions& options) {
  if (on_main_thread()) {
    // The main thread cannot wait for itself: it runs the chooser modally instead.
    GtkWidget* dialog = new_chooser(action, options);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    Answer answer =
        response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(dialog)) : std::nullopt;
    gtk_widget_destroy(dialog);
    return answer;
  }
  auto done = std::make_shared<std::promise<Answer>>();
  auto answer = done->get_future();
  post_to_main([action, options, done] { run_chooser(action, options, done); });
  return answer.get();
}

}  // namespace

std::string extension_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    if (ascii::is_alpha(c)) {
      pattern += '[';
      pattern += ascii::to_lower(c);
      pattern += ascii::to_upper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

std::optional<PickedPath> GtkFileDialogs::pick_file(const DialogOptions& options) {
  return pick(GTK_FILE_CHOOSER_ACTION_OPEN, options);
}

std::optional<PickedPath> GtkFileDialogs::pick_folder(const DialogOptions& options) {
  return pick(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, options);
}

}  // namespace varnek::shell::desktop
