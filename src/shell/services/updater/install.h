#pragma once
// Putting a new executable in place of the running one, and starting it again.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "result.h"
#include "shell/app_handle.h"

namespace vorn_lib::shell::updater {

// The running program's own file, resolved at start: once the file is replaced, the process's
// link to its executable names the old, deleted file, so it must be read before any install.
std::string running_executable();

// Fails with a clear text when no file can be created beside the executable (a folder owned by
// the system's package manager). Leaves nothing behind.
Result<Unit, std::string> check_installable(const std::string& executable);

// Replaces the executable with the bytes atomically: they are written and flushed to a
// temporary file in the same folder, given the old file's mode, and renamed over it. On any
// failure the old file is left byte for byte as it was and the temporary file is removed.
Result<Unit, std::string> install_executable(const std::string& executable, std::span<const std::uint8_t> bytes);

// Starts the program at path with args (args[0] is the name it was started by) once this
// process has ended: a detached helper waits for the exit, then becomes the program. The old
// process is gone before the new one starts, so a single-instance check never sees a twin, and
// this process ends the ordinary way (its web view's data written, its helpers reaped).
// The error text when the helper cannot be made.
Result<Unit, std::string> start_after_exit(const std::string& path, const std::vector<std::string>& args);

}  // namespace vorn_lib::shell::updater
