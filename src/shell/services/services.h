#pragma once
// The desktop implementations of the platform services.
#include <memory>

#include "shell/app_handle.h"

namespace vorn_lib::shell {

// GtkFileChooserNative dialogs, shown on the main thread while the caller waits.
std::shared_ptr<DialogService> make_desktop_dialogs();

// The default handler for URLs; the file manager (or the portal) over the session bus.
std::shared_ptr<Opener> make_desktop_opener();

}  // namespace vorn_lib::shell
