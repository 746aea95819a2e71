#include "shell/image_route.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "shell/scheme.h"

namespace vorn_lib::shell {

namespace {

ImageAnswer failure(int status, std::string reason, std::string_view why) {
  ImageAnswer answer;
  answer.status = status;
  answer.reason = std::move(reason);
  answer.content_type = "text/plain";
  answer.bytes.assign(why.begin(), why.end());
  return answer;
}

ImageAnswer failure_for_errno(int error) {
  if (error == ENOENT || error == ENOTDIR) return failure(404, "Not Found", "No such file");
  if (error == EACCES || error == EPERM) return failure(403, "Forbidden", "Permission denied");
  return failure(500, "Internal Server Error", g_strerror(error));
}

// Closes the descriptor when the read is over, however it ends.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::optional<std::string> image_path_from_uri(std::string_view uri) {
  std::string text(uri);
  GError* error = nullptr;
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED_QUERY, &error);
  if (!parsed) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::optional<std::string> path;
  if (const char* query = g_uri_get_query(parsed)) {
    // Plain percent-decoding: "+" is a plus sign here, as encodeURIComponent writes it.
    GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, &error);
    if (params) {
      auto* value = static_cast<const char*>(g_hash_table_lookup(params, "path"));
      if (value && *value) path = std::string(value);
      g_hash_table_unref(params);
    }
    g_clear_error(&error);
  }
  g_uri_unref(parsed);
  // A NUL would cut the path short at the system call; escapes that decode to one are refused.
  if (path && path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

ImageAnswer read_image_file(const std::string& path, std::size_t max_bytes) {
  // Decide by the kind of file before opening it: opening a device or a pipe can block or
  // act on the device.
  struct stat before {};
  if (stat(path.c_str(), &before) != 0) return failure_for_errno(errno);
  if (!S_ISREG(before.st_mode)) return failure(403, "Forbidden", "Not a regular file");

  Fd file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) return failure_for_errno(errno);
  // The path may have been swapped for something else in between: check what was opened.
  struct stat opened {};
  if (fstat(file.fd, &opened) != 0) return failure_for_errno(errno);
  if (!S_ISREG(opened.st_mode)) return failure(403, "Forbidden", "Not a regular file");
  if (static_cast<std::uintmax_t>(opened.st_size) > max_bytes) return failure(413, "Payload Too Large", "Image too large");

  std::vector<std::uint8_t> bytes;
  bytes.resize(static_cast<std::size_t>(opened.st_size));
  std::size_t filled = 0;
  for (;;) {
    // The file may grow while it is read: one byte past the cap tells that it is too large.
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) return failure(413, "Payload Too Large", "Image too large");
      bytes.resize(std::min(max_bytes + 1, bytes.size() + 64 * 1024));
    }
    ssize_t got = read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure_for_errno(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > max_bytes) return failure(413, "Payload Too Large", "Image too large");
  bytes.resize(filled);

  std::string type = sniff_image_type(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  if (type.empty()) return failure(415, "Unsupported Media Type", "Not an image file");
  ImageAnswer answer;
  answer.reason = "OK";
  answer.content_type = std::move(type);
  answer.bytes = std::move(bytes);
  return answer;
}

}  // namespace vorn_lib::shell
