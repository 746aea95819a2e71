/*
 * Replaces the program's file on disk and arranges for it to be started again. check_installable
 * and install_executable share create_temp, so the early probe exercises the same folder access
 * that the real install needs. The install writes a complete file beside the old one and swaps it
 * in with a rename, the step at which the new program takes effect. start_after_exit then forks a
 * helper that outlives this process; the caller still has to end the process itself.
 */
#include "shell/services/updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace vorn_lib::shell::updater {

namespace {

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// "/opt/vorn/vorn" gives "/opt/vorn", "/vorn" gives "/", and a bare "vorn" gives ".".
std::string folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// EROFS, a read-only file system, counts too, as the folder cannot be written there either.
bool is_permission_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

std::string not_writable(const std::string& folder) {
  return "Cannot install the update: the folder " + folder +
         " is not writable. Vorn was probably installed by the system's package manager; update it there.";
}

// A new temporary file beside the executable, or the error text.
Result<std::pair<int, std::string>, std::string> create_temp(const std::string& executable) {
  // The file must be in the executable's own folder because rename cannot cross file systems.
  std::string folder = folder_of(executable);
  std::string name = folder + "/.vorn-update-XXXXXX";
  // mkostemp overwrites the X characters with the name it chose, so it needs a writable,
  // null-terminated copy.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the message may change errno.
    int err = errno;
    if (is_permission_error(err)) return Err(not_writable(folder));
    return Err("Cannot install the update: no temporary file could be made in " + folder + ": " + os_error(err));
  }
  return std::pair<int, std::string>{fd, std::string(buffer.data())};
}

}  // namespace

std::string running_executable() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length. A failure gives
  // an empty path, which both install functions refuse.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

Result<Unit, std::string> check_installable(const std::string& executable) {
  if (executable.empty()) return Err(std::string("Cannot install the update: the program's own file is unknown."));
  // Creating a real file tests what the install will do; permission bits alone would not reveal a
  // read-only mount.
  auto temp = create_temp(executable);
  if (!temp) return Err(temp.error());
  close(temp->first);
  unlink(temp->second.c_str());
  return Unit{};
}

Result<Unit, std::string> install_executable(const std::string& executable, std::span<const std::uint8_t> bytes) {
  if (executable.empty()) return Err(std::string("Cannot install the update: the program's own file is unknown."));
  struct stat info {};
  if (stat(executable.c_str(), &info) != 0)
    return Err("Cannot install the update: " + executable + ": " + os_error(errno));
  auto temp = create_temp(executable);
  if (!temp) return Err(temp.error());
  auto [fd, temp_path] = temp.value();
  // Cleans up for failures while fd is still open. The error number is passed in because close and
  // unlink may overwrite errno.
  auto fail = [&, fd = fd, temp_path = temp_path](const std::string& what, int err) -> Result<Unit, std::string> {
    close(fd);
    unlink(temp_path.c_str());
    return Err("Cannot install the update: " + what + ": " + os_error(err));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from the count so far; a signal
    // before any byte was written just repeats the call.
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("writing " + temp_path, errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // The new file gets the old one's permission bits (the owner is the installer's own).
  if (fchmod(fd, info.st_mode & 07777) != 0) return fail("setting the mode of " + temp_path, errno);
  // Flushed before the rename, or a crash could leave the executable's name on a file whose data
  // never reached the disk.
  if (fsync(fd) != 0) return fail("flushing " + temp_path, errno);
  // fail() is not used from here on, because it would close the descriptor a second time.
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp_path.c_str());
    return Err("Cannot install the update: closing " + temp_path + ": " + os_error(err));
  }
  if (rename(temp_path.c_str(), executable.c_str()) != 0) {
    int err = errno;
    unlink(temp_path.c_str());
    if (is_permission_error(err)) return Err(not_writable(folder_of(executable)));
    return Err("Cannot install the update: replacing " + executable + ": " + os_error(err));
  }
  // Make the rename itself durable.
  int dir = open(folder_of(executable).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors are ignored here: the new file is already in place, so the install has succeeded.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return Unit{};
}

Result<Unit, std::string> start_after_exit(const std::string& path, const std::vector<std::string>& args) {
  // Everything the helper needs is made before fork: after it, in a process with threads, only
  // async-signal-safe calls are allowed.
  std::vector<std::string> owned = args.empty() ? std::vector<std::string>{path} : args;
  // Holds pointers into the strings of owned, which must not be changed or moved until execv has
  // read them.
  std::vector<char*> argv;
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Read before the fork so the child can compare: when the old process ends, the child gets
  // another parent and getppid() stops matching.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return Err("Cannot restart: " + os_error(errno));
  if (pid == 0) {
    setsid();
    // Waits at most a minute for the old process to end, then starts the new one regardless.
    struct timespec tick {0, 10 * 1000 * 1000};
    // 6000 rounds of 10 ms make the 60 seconds.
    for (int i = 0; i < 6000 && getppid() == parent; ++i) nanosleep(&tick, nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output inherited
    // from the parent.
    _exit(127);
  }
  // Success means the helper was forked; a later execv failure is not reported back.
  return Unit{};
}

}  // namespace vorn_lib::shell::updater
