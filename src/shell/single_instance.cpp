#include "shell/single_instance.h"

#include <gtk/gtk.h>

namespace vorn_lib::shell {

namespace {

// Runs in the holder, on the main loop, for each later start.
int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* self = static_cast<std::function<void(HandedOver)>*>(data);
  HandedOver handed;
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  for (int i = 0; i < argc; ++i) {
    // Paths travel as UTF-8 strings; an argument that is not text cannot name a tab.
    if (i == 0 || g_utf8_validate(argv[i], -1, nullptr)) handed.args.emplace_back(argv[i]);
  }
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  if (cwd && g_utf8_validate(cwd, -1, nullptr)) handed.working_dir = cwd;
  if (*self) (*self)(std::move(handed));
  return 0;
}

// Activation without a command line (another program asking the instance to show itself).
void on_activate(GApplication*, gpointer data) {
  auto* self = static_cast<std::function<void(HandedOver)>*>(data);
  if (*self) (*self)(HandedOver{});
}

}  // namespace

SingleInstance::SingleInstance(const std::string& id, std::function<void(HandedOver)> on_hand_over)
    : id_(id), on_hand_over_(std::move(on_hand_over)) {
  if (!g_application_id_is_valid(id.c_str())) return;
  // GtkApplication rather than GApplication: it carries the startup notification id across, so
  // the window manager lets the holder's window come to the front.
  app_ = G_APPLICATION(gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), &on_hand_over_);
  g_signal_connect(app_, "activate", G_CALLBACK(on_activate), &on_hand_over_);
  GError* error = nullptr;
  // Without a session bus GLib registers the instance as the only one; any other failure to
  // claim the name also leaves this process running on its own.
  if (!g_application_register(app_, nullptr, &error)) {
    g_clear_error(&error);
    g_clear_object(&app_);
  }
}

SingleInstance::~SingleInstance() {
  if (app_) g_object_unref(app_);
}

void SingleInstance::release() {
  if (!app_ || g_application_get_is_remote(app_)) return;
  GDBusConnection* bus = g_application_get_dbus_connection(app_);
  if (!bus) return;  // running alone: there is no name to give up
  // GApplication keeps its name until the process ends; ask the bus directly.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", id_.c_str()),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

bool SingleInstance::is_remote() const { return app_ && g_application_get_is_remote(app_); }

int SingleInstance::hand_over(std::vector<std::string> args) {
  if (!is_remote()) return 1;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // For a remote instance this only sends the command line and waits for the holder's answer.
  return g_application_run(app_, static_cast<int>(args.size()), argv.data());
}

}  // namespace vorn_lib::shell
