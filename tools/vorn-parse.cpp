// vorn-parse FILE | -: prints the document JSON that parse_markdown answers for the file.
// A developer and benchmark tool; not installed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "markdown/ast.h"
#include "markdown/parser.h"

namespace {

bool valid_utf8(const std::string& s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned min;
    if ((c & 0xE0) == 0xC0) len = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, min = 0x10000;
    else return false;
    // Checked before the loop below, so s[i + k] stays inside the string when the text ends
    // mid-sequence.
    if (i + len > n) return false;
    // The shift leaves only the lead byte's payload bits: for E2 82 AC, len is 3, the mask is 0x0F
    // and cp starts at 2, ending as 0x20AC.
    unsigned cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, such as C0 80, which decodes to 0 and is below min 0x80, as well as
    // surrogates and values past the Unicode range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool read_all(std::FILE* f, std::string& out) {
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
  // fread returns 0 both at end of file and on error; only ferror tells them apart.
  return !std::ferror(f);
}

int fail_read(const std::string& message) {
  std::fprintf(stderr, "Failed to read file: %s\n", message.c_str());
  return 1;
}

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorn-parse FILE (or - for standard input)\n");
    return 2;
  }
  std::string path = argv[1];
  std::string text;
  if (path == "-") {
    if (!read_all(stdin, text)) return fail_read(os_error(errno));
  } else {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail_read(os_error(errno));
    bool ok = read_all(f, text);
    // Saved before fclose, which may overwrite errno.
    int err = errno;
    std::fclose(f);
    if (!ok) return fail_read(os_error(err));
  }
  if (!valid_utf8(text)) return fail_read("stream did not contain valid UTF-8");

  auto result = vorn_lib::markdown::parser::parse(text);
  if (!result) {
    std::fprintf(stderr, "Failed to parse markdown: %s\n", vorn_lib::markdown::parser::to_string(result.error()).c_str());
    return 1;
  }
  // Swapping with an empty temporary releases the input's buffer before the body is built; clear()
  // would usually keep the capacity.
  std::string().swap(text);
  std::string body = vorn_lib::markdown::ast::document_response_body(std::move(result).value());
  std::fwrite(body.data(), 1, body.size(), stdout);
  // Flushing here lets a failed final write set the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
