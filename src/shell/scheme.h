#pragma once
// How the page's scheme answers a request: the path rules, the fallbacks and the content type.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/file_table.h"

namespace vorn_lib::shell {

struct ServedFile {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// request_path is the URL's path as requested ("/", "/assets/x.js", "/a%20b").
// Tries the path, then path + ".html", then path + "/index.html", then "/index.html".
std::optional<ServedFile> serve_request(const FileTable& files, std::string_view request_path);

// The type from the file's leading bytes where they say one, else from the path's extension;
// ".svg" always by extension.
std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

// The type a file's leading bytes declare, or empty when nothing is recognised.
std::string sniff_content_type(std::span<const std::uint8_t> bytes);

// The image type a file's bytes declare (PNG, JPEG, GIF, WebP, BMP, ICO, AVIF, SVG), or empty
// when they are not an image of these kinds.
std::string sniff_image_type(std::span<const std::uint8_t> bytes);

std::string content_type_by_extension(std::string_view path);

// Percent-decoding; invalid UTF-8 in the result is replaced by U+FFFD.
std::string percent_decode(std::string_view text);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace vorn_lib::shell
