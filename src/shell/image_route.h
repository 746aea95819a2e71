#pragma once
// The scheme's image route: a document's local images reach the page as
// vorn://app/__image?path=<percent-encoded path>. Only image files are answered, decided by their
// bytes; anything else gets a plain error status, so the page shows a broken image.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_lib::shell {

// The request path of the route.
inline constexpr std::string_view IMAGE_ROUTE_PATH = "/__image";

// The largest image answered. Far above any screenshot or photo a document shows; it keeps a
// document from pulling a huge file (a disk image named .png) into memory.
inline constexpr std::size_t MAX_IMAGE_BYTES = 64u * 1024 * 1024;

struct ImageAnswer {
  int status = 200;            // 200, or the error status
  std::string reason;          // the status text ("OK", "Not Found", ...)
  std::string content_type;    // the image's type; "text/plain" for an error
  std::vector<std::uint8_t> bytes;  // the file, or a one-line explanation for an error
};

// The decoded "path" parameter of a request URI of the route, or nothing when it is missing,
// empty, holds a NUL or the URI does not parse.
std::optional<std::string> image_path_from_uri(std::string_view uri);

// Reads an image file for the route: regular files only (never opened when they are anything
// else, and opened without blocking), at most `max_bytes`, and only when the bytes are an image.
ImageAnswer read_image_file(const std::string& path, std::size_t max_bytes = MAX_IMAGE_BYTES);

}  // namespace vorn_lib::shell
