/*
 * Blocks the calling thread while a native file chooser runs on the main thread. ask() packs the
 * arguments and a promise into one heap request, hands it to show() through run_on_main and waits
 * on the future until on_response fulfils the promise. The request has one owner at a time,
 * passing from ask() to show() to the response handler, which frees it. Responses arrive through
 * the main loop, so a caller that waits on the main thread would never wake.
 */
#include <gtk/gtk.h>

#include <future>

#include "shell/main_thread.h"
#include "shell/scheme.h"
#include "shell/services/services.h"

namespace vorn_lib::shell {

namespace {

struct DialogRequest {
  GtkFileChooserAction action;
  std::string filter_name;
  std::vector<std::string> extensions;
  std::optional<std::string> default_name;
  std::promise<std::optional<std::string>> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  // Stays empty when the user cancels or GTK gives no filename, so callers see both as "nothing
  // chosen".
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = to_valid_utf8(name);
      g_free(name);
    }
  }
  // Gives up the reference that show() received from gtk_file_chooser_native_new.
  g_object_unref(dialog);
  request->answer.set_value(std::move(path));
}

// Shows the dialog (main thread) and answers through the request's promise.
void show(std::unique_ptr<DialogRequest> request) {
  bool save = request->action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, nullptr, request->action, nullptr, nullptr);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request->filter_name.c_str());
  // An extension comes without its dot: "png" becomes the pattern "*.png".
  for (const auto& ext : request->extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the floating ref
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    // default_name must hold a value for a save, as pick_save_path ensures; pick_file passes
    // nullopt and does not reach this branch.
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), request->default_name->c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

std::optional<std::string> ask(GtkFileChooserAction action, const std::string& filter_name,
                               const std::vector<std::string>& extensions,
                               std::optional<std::string> default_name) {
  auto request = std::make_unique<DialogRequest>();
  request->action = action;
  request->filter_name = filter_name;
  request->extensions = extensions;
  request->default_name = std::move(default_name);
  // Taken before the hand-over, because the main thread may answer and free the request as soon as
  // it is posted.
  auto future = request->answer.get_future();
  auto* raw = request.release();
  run_on_main([raw] { show(std::unique_ptr<DialogRequest>(raw)); });
  return future.get();
}

class DesktopDialogs : public DialogService {
 public:
  std::optional<std::string> pick_file(const std::string& filter_name,
                                       const std::vector<std::string>& extensions) override {
    return ask(GTK_FILE_CHOOSER_ACTION_OPEN, filter_name, extensions, std::nullopt);
  }
  std::optional<std::string> pick_save_path(const std::string& filter_name,
                                            const std::vector<std::string>& extensions,
                                            const std::string& default_name) override {
    return ask(GTK_FILE_CHOOSER_ACTION_SAVE, filter_name, extensions, default_name);
  }
};

}  // namespace

std::shared_ptr<DialogService> make_desktop_dialogs() { return std::make_shared<DesktopDialogs>(); }

}  // namespace vorn_lib::shell
