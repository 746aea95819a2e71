#include "commands/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/os_error.h"
#include "answer_limit.h"
#include "shell/navigation.h"

namespace vorn_lib::commands::file {

namespace {

using vorn_lib::Err;

const char* const kNulInPath = "file name contained an unexpected NUL byte";

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Closes a descriptor when the scope ends.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the close's own error (0 when fine).
  int close_checked() {
    int fd = std::exchange(fd_, -1);
    return (fd >= 0 && ::close(fd) != 0) ? errno : 0;
  }

 private:
  int fd_;
};

bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A name no other writer in the folder is likely to pick; O_EXCL settles the rest.
std::string temporary_name(const std::string& base) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%08x%04x", static_cast<unsigned>(random()),
                counter.fetch_add(1) & 0xFFFFu);
  return "." + base + "." + suffix + ".tmp";
}

// The file a write to path lands in: a symbolic link is written through, as a plain
// truncating write would, instead of being replaced by a regular file.
std::string write_target(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target(resolved);
      std::free(resolved);
      return target;
    }
  }
  return path;
}

}  // namespace

namespace {

// Only a regular file of at most the answer limit is read. A named pipe would hold the worker
// until some writer came, a device such as /dev/zero never ends, and a file larger than the page
// can be handed (a 2 GiB sparse file reads in seconds) only fills the memory.
vorn_lib::Result<shell::Unit, std::string> check_readable(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return Err(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return Err(std::string("not a regular file"));
  if (static_cast<std::uintmax_t>(st.st_size) > MAX_ANSWER_BYTES) return Err("file is " + over_answer_limit_text());
  return shell::Unit{};
}

}  // namespace

vorn_lib::Result<std::string, std::string> read_text(const std::string& path) {
  if (has_nul(path)) return Err(std::string(kNulInPath));
  // Looked at before it is opened: opening a device can have effects of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Err(os_error_text(errno));
  if (auto readable = check_readable(st); !readable) return Err(readable.error());
  // Non-blocking, so that a file swapped for a named pipe in between cannot hold the worker
  // either; what was opened is checked again.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return Err(os_error_text(errno));
  if (::fstat(fd.get(), &st) != 0) return Err(os_error_text(errno));
  if (auto readable = check_readable(st); !readable) return Err(readable.error());

  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_error_text(errno));
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (text.size() + static_cast<std::size_t>(n) > MAX_ANSWER_BYTES) return Err("file is " + over_answer_limit_text());
    text.append(chunk, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(text)) return Err(std::string("stream did not contain valid UTF-8"));
  return text;
}

vorn_lib::Result<shell::Unit, std::string> write_file_atomically(const std::string& path,
                                                                 const std::string& bytes) {
  if (has_nul(path)) return Err(std::string(kNulInPath));
  const std::string target = write_target(path);

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // A folder cannot be written as a file; say so before leaving a temporary file behind.
  if ((exists && S_ISDIR(existing.st_mode)) || base.empty()) return Err(os_error_text(EISDIR));
  // A device or pipe is written to, never replaced by a regular file.
  if (exists && !S_ISREG(existing.st_mode)) {
    // Non-blocking, so that a pipe nobody reads fails at once ("No such device or address")
    // instead of holding the worker; once open, writes wait for the reader as usual.
    Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return Err(os_error_text(errno));
    if (int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (int e = write_all(fd.get(), bytes.data(), bytes.size())) return Err(os_error_text(e));
    if (int e = fd.close_checked()) return Err(os_error_text(e));
    return shell::Unit{};
  }

  std::string temporary;
  int fd_number = -1;
  for (int attempt = 0; attempt < 100 && fd_number < 0; ++attempt) {
    temporary = folder + temporary_name(base);
    // 0666 lets the umask decide the mode of a new file, as for any file the user creates.
    fd_number = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_number < 0 && errno != EEXIST) return Err(os_error_text(errno));
  }
  if (fd_number < 0) return Err(os_error_text(EEXIST));
  Fd fd(fd_number);

  auto fail = [&](int error_number) -> vorn_lib::Result<shell::Unit, std::string> {
    ::unlink(temporary.c_str());
    return Err(os_error_text(error_number));
  };

  // A replaced file keeps its owner and permissions where the system lets us.
  if (exists && S_ISREG(existing.st_mode)) {
    [[maybe_unused]] int ignored = ::fchown(fd.get(), existing.st_uid, existing.st_gid);
    ::fchmod(fd.get(), existing.st_mode & 07777);
  }
  if (int e = write_all(fd.get(), bytes.data(), bytes.size())) return fail(e);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (int e = fd.close_checked()) return fail(e);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);

  // Make the rename itself durable; the data is already safe either way.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return shell::Unit{};
}

Answer open_file(const shell::AppHandle& app) {
  auto chosen = app.dialogs().pick_file("Markdown", {"md", "markdown", "mdx"});
  if (!chosen) return std::string("null");
  return json_string(*chosen);
}

Answer read_file_content(const std::string& path) {
  auto text = read_text(path);
  if (!text) return Err("Failed to read file: " + text.error());
  // Its JSON form may be six times the file (control characters): measured before it is built.
  if (json_escaped_size(text.value()) + 2 > MAX_ANSWER_BYTES)
    return Err("Failed to read file: the file's text would be " + over_answer_limit_text());
  return json_string(text.value());
}

Answer reveal_file(const shell::AppHandle& app, const std::string& path) {
  auto done = app.opener().reveal(path);
  if (!done) return Err("Failed to reveal file: " + done.error());
  return std::string("null");
}

Answer open_url(const shell::AppHandle& app, const std::string& url) {
  // The desktop's handler would open anything, local files and programs' own schemes too; the
  // page only has web, mail and phone links to hand on.
  if (!shell::is_external_link_scheme(url))
    return Err(std::string("Failed to open URL: only http, https, mailto and tel addresses can be opened"));
  auto done = app.opener().open_url(url);
  if (!done) return Err("Failed to open URL: " + done.error());
  return std::string("null");
}

Answer export_html(const shell::AppHandle& app, const std::string& content,
                   const std::string& default_name) {
  auto chosen = app.dialogs().pick_save_path("HTML", {"html"}, default_name);
  if (!chosen) return std::string("null");
  auto written = write_file_atomically(*chosen, content);
  if (!written) return Err("Failed to write file: " + written.error());
  return json_string(*chosen);
}

std::string get_pending_files(state::PendingFiles& pending) {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(pending.lock);
    paths.swap(pending.paths);
    pending.taken = true;
  }
  return nlohmann::json(paths).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vorn_lib::commands::file
