#pragma once
// The page's files, embedded at build time: absolute URL path -> Brotli-compressed bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vorn_lib::shell {

struct EmbeddedFile {
  std::string_view path;  // "/index.html"
  const std::uint8_t* data;
  std::size_t size;
};

// A table sorted by path (the generator writes it so); looked up by exact match.
class FileTable {
 public:
  FileTable() = default;
  explicit FileTable(std::span<const EmbeddedFile> files) : files_(files) {}

  // The file's bytes, decompressed afresh on every call; nothing when the key is absent or its
  // data does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
};

// Brotli stream -> bytes through 4 KiB input and output windows; nothing on a damaged stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed);

// The table generated from the page's build output.
FileTable embedded_page_files();

}  // namespace vorn_lib::shell
