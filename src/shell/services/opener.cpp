/*
 * Opens URLs with the desktop's default handler and shows files in the file manager, returning
 * failures as text. reveal() resolves the path, asks the file manager over the session bus, and
 * turns to the desktop portal only when that call fails. Both method calls are synchronous with a
 * limit of 5000 ms each, so together they can hold the calling thread for about ten seconds.
 */
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "shell/services/services.h"

namespace vorn_lib::shell {

namespace {

// For ENOENT this gives "No such file or directory (os error 2)".
std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

class DesktopOpener : public Opener {
 public:
  Result<Unit, std::string> open_url(const std::string& url) override {
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
      ErrorPtr error(raw);
      return Err(std::string(error ? error->message : "no handler for the URL"));
    }
    return Unit{};
  }

  Result<Unit, std::string> reveal(const std::string& path) override {
    char resolved[PATH_MAX];
    // Follows symbolic links and yields the absolute path that g_filename_to_uri requires; a path
    // that does not exist ends here.
    if (!realpath(path.c_str(), resolved)) return Err(os_error_text(errno));

    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    if (!bus) {
      ErrorPtr error(raw);
      return Err(std::string(error->message));
    }
    // Drops the connection reference on each of the return paths below.
    std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus_ref(bus, &g_object_unref);

    gchar* uri = g_filename_to_uri(resolved, nullptr, nullptr);
    std::string uri_text = uri ? uri : "";
    g_free(uri);
    // The "^as" format reads a C array of strings up to its null entry.
    const gchar* uris[] = {uri_text.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
    if (reply) {
      g_variant_unref(reply);
      return Unit{};
    }
    // Kept for the final message in case the portal gives no error of its own. raw is then
    // cleared, since GLib expects an error pointer to be null when a call begins.
    ErrorPtr file_manager_error(raw);
    raw = nullptr;

    // No file manager on the bus: ask the portal to open the folder instead.
    int fd = open(resolved, O_PATH | O_CLOEXEC);
    if (fd < 0) return Err(os_error_text(errno));
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // The handle 0 in the arguments is an index into fds, not a descriptor number: it means the
    // first descriptor in the list.
    reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.OpenURI", "OpenDirectory",
        g_variant_new("(sha{sv})", "", 0, &options), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, fds,
        nullptr, nullptr, &raw);
    g_object_unref(fds);
    if (reply) {
      g_variant_unref(reply);
      return Unit{};
    }
    ErrorPtr portal_error(raw);
    // The portal's message wins because it was the last attempt, then the file manager's, then a
    // fixed text.
    return Err(std::string(portal_error ? portal_error->message
                                        : file_manager_error ? file_manager_error->message
                                                             : "no file manager"));
  }
};

}  // namespace

std::shared_ptr<Opener> make_desktop_opener() { return std::make_shared<DesktopOpener>(); }

}  // namespace vorn_lib::shell
