/*
 * Answers a request path from a table of files and works out the content type to send with the
 * bytes. The path is decoded, tried under several keys in turn, and the file found is typed by its
 * leading bytes, with the extension as the fallback. Image sniffing is a separate, stricter entry
 * that never looks at a name; the image route uses it to decide whether a file may be answered at
 * all.
 */
#include "shell/scheme.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace vorn_lib::shell {

namespace {

// The length is checked first, so input shorter than the signature is simply no match and nothing
// is read past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
  if (bytes.size() < at + magic.size()) return false;
  return std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// HTML recognised by its first tag, as browsers sniff it: leading white space, then one of the
// usual opening tags, case-insensitively, followed by a space or ">".
bool looks_like_html(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r'))
    ++i;
  // Only the input is upper-cased in the comparison, so the tags here must be written in capitals.
  static constexpr std::array<std::string_view, 8> tags = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT",
                                                           "<BODY", "<TITLE", "<!--", "<P"};
  for (auto tag : tags) {
    // The extra byte is the one that must follow the tag: input that ends right after "<P" does
    // not count.
    if (bytes.size() < i + tag.size() + 1) continue;
    bool match = true;
    for (std::size_t k = 0; k < tag.size() && match; ++k)
      match = std::toupper(bytes[i + k]) == static_cast<unsigned char>(tag[k]);
    if (!match) continue;
    // This byte tells a whole tag from a longer name: "<PRE>" matches "<P", but the "R" after it
    // rules it out.
    std::uint8_t next = bytes[i + tag.size()];
    if (next == ' ' || next == '>') return true;
  }
  return false;
}

// The caller must make sure that four bytes exist from `at` on; nothing is checked here.
std::uint32_t big_endian_32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

// A BMP file header is followed by a DIB header whose size names one of the known versions;
// checking it keeps a text that happens to begin with "BM" from counting as an image.
bool looks_like_bmp(std::span<const std::uint8_t> b) {
  // 18 bytes are the 14-byte file header plus the four-byte size field that opens the DIB header.
  if (b.size() < 18 || b[0] != 'B' || b[1] != 'M') return false;
  // The field is little-endian: the bytes 28 00 00 00 give 40.
  std::uint32_t dib = std::uint32_t{b[14]} | (std::uint32_t{b[15]} << 8) | (std::uint32_t{b[16]} << 16) |
                      (std::uint32_t{b[17]} << 24);
  return dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124;
}

// AVIF: an ISO base media "ftyp" box whose major or one of whose compatible brands is avif/avis.
bool looks_like_avif(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  // The box holds its size at 0, "ftyp" at 4, the major brand at 8, a version at 12 and the
  // compatible brands from 16 on.
  if (b.size() < 16 || !starts_with(b, "ftyp"sv, 4)) return false;
  auto brand = [&](std::size_t at) { return starts_with(b, "avif"sv, at) || starts_with(b, "avis"sv, at); };
  if (brand(8)) return true;
  // The size comes from the file, so it is capped at the bytes present. A box of 24 bytes has
  // compatible brands at 16 and 20; with a size below 20 only the major brand counts.
  std::size_t box = std::min<std::size_t>(big_endian_32(b, 0), b.size());
  for (std::size_t at = 16; at + 4 <= box; at += 4)
    if (brand(at)) return true;
  return false;
}

// SVG: after an optional byte-order mark, white space, the XML declaration, processing
// instructions, comments and a doctype (with its internal subset), the root element is <svg.
// Only the start of the file is looked at: the prelude of a real drawing is short.
bool looks_like_svg(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t PRELUDE_LIMIT = 64 * 1024;
  std::string_view t(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), PRELUDE_LIMIT));
  if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
  // Moves the view behind the next `end`. When there is none the view stays as it was and the
  // caller gives up, which also happens to a comment that runs past the limit.
  auto skip_past = [&](std::string_view end) {
    auto at = t.find(end);
    if (at == std::string_view::npos) return false;
    t.remove_prefix(at + end.size());
    return true;
  };
  // Expects `prefix` in capitals, as only the text is upper-cased.
  auto starts_no_case = [&](std::string_view prefix) {
    if (t.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(t[i])) != prefix[i]) return false;
    return true;
  };
  // Each round drops white space and one element of the prelude, so the text shrinks until
  // something else comes first or a terminator is missing.
  for (;;) {
    while (!t.empty() && (t[0] == ' ' || t[0] == '\t' || t[0] == '\n' || t[0] == '\r')) t.remove_prefix(1);
    if (t.substr(0, 4) == "<!--") {
      if (!skip_past("-->")) return false;
    } else if (t.substr(0, 2) == "<?") {
      if (!skip_past("?>")) return false;
    } else if (starts_no_case("<!DOCTYPE")) {
      // The internal subset may hold ">" inside its declarations: skip it as a whole.
      auto open = t.find_first_of("[>");
      if (open == std::string_view::npos) return false;
      // With <!DOCTYPE svg [<!ENTITY a "b">]> the "[" comes first, so the view moves behind "]"
      // and the search below finds the final ">" rather than the entity's.
      if (t[open] == '[') {
        t.remove_prefix(open + 1);
        if (!skip_past("]")) return false;
      }
      if (!skip_past(">")) return false;
    } else {
      break;
    }
  }
  // The size test makes t[4] readable. The name is compared exactly, as XML names are
  // case-sensitive, and the character after it rules out longer names such as "<svgfoo".
  if (t.substr(0, 4) != "<svg" || t.size() < 5) return false;
  char next = t[4];
  return next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '>' || next == '/';
}

}  // namespace

// An empty result means that no known image was recognised; read_image_file turns it into status
// 415.
std::string sniff_image_type(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  if (starts_with(b, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with(b, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with(b, "GIF87a"sv) || starts_with(b, "GIF89a"sv)) return "image/gif";
  // RIFF is a container for other formats too, so the form name behind the four size bytes has to
  // match as well.
  if (starts_with(b, "RIFF"sv) && starts_with(b, "WEBP"sv, 8)) return "image/webp";
  // The sv suffix keeps the zero bytes. As a plain C string this signature would end at its first
  // byte, and an empty signature matches everything.
  if (starts_with(b, "\x00\x00\x01\x00"sv)) return "image/x-icon";
  if (looks_like_bmp(b)) return "image/bmp";
  if (looks_like_avif(b)) return "image/avif";
  if (looks_like_svg(b)) return "image/svg+xml";
  return "";
}

std::string sniff_content_type(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  if (starts_with(b, "wOFF"sv)) return "font/woff";
  if (starts_with(b, "wOF2"sv)) return "font/woff2";
  if (starts_with(b, "\x00\x01\x00\x00\x00"sv)) return "font/ttf";
  if (starts_with(b, "OTTO"sv)) return "font/otf";
  if (starts_with(b, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with(b, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with(b, "GIF87a"sv) || starts_with(b, "GIF89a"sv)) return "image/gif";
  if (starts_with(b, "RIFF"sv) && starts_with(b, "WEBP"sv, 8)) return "image/webp";
  if (starts_with(b, "\x00\x00\x01\x00"sv)) return "image/x-icon";
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // escape.
  if (starts_with(b, "\x00" "asm"sv)) return "application/wasm";
  if (starts_with(b, "%PDF"sv)) return "application/pdf";
  if (starts_with(b, "PK\x03\x04"sv)) return "application/zip";
  if (starts_with(b, "\x1f\x8b"sv)) return "application/gzip";
  if (starts_with(b, "<?xml "sv)) return "text/xml";
  if (looks_like_html(b)) return "text/html";
  return "";
}

// Whatever has no listed extension counts as HTML, which suits page paths such as "settings". The
// comparison is case-sensitive.
std::string content_type_by_extension(std::string_view path) {
  auto dot = path.rfind('.');
  std::string ext = dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "html") return "text/html";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  if (ext == "bin") return "application/octet-stream";
  return "text/html";
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  // Goes by name before sniffing, because a drawing that opens with an XML declaration would be
  // sniffed as text/xml.
  if (ends_with(path, ".svg")) return content_type_by_extension(path);
  std::string sniffed = sniff_content_type(bytes);
  // Style sheets, scripts and JSON have no signature, so their extension decides.
  if (sniffed.empty() || sniffed == "text/plain") return content_type_by_extension(path);
  return sniffed;
}

std::string to_valid_utf8(std::string_view bytes) {
  // GLib replaces invalid bytes with U+FFFD and returns a new string, which is copied and then
  // freed here.
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// "a%20b" becomes "a b"; an incomplete or malformed escape such as "%4" or "%zz" is kept as
// written.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  // Validity is checked only on the whole result, since one character may span several escapes:
  // "%C3%A9" is a single "é".
  return to_valid_utf8(out);
}

// Tries the exact file, then the page, then the folder's index: "/docs/" looks up "/docs",
// "/docs.html" and "/docs/index.html". The last key is the app's own index, so an unknown path
// gets that page, and nothing is returned only when the index is missing too.
std::optional<ServedFile> serve_request(const FileTable& files, std::string_view request_path) {
  std::string_view raw = request_path;
  // Drops one slash, and before decoding, so an escaped "%2F" at the end stays part of the name.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    // The keys below add their own leading slash.
    path.erase(0, 1);
  }
  std::optional<std::vector<std::uint8_t>> bytes;
  for (const std::string& key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                 std::string("/index.html")}) {
    bytes = files.get(key);
    if (bytes) break;
  }
  if (!bytes) return std::nullopt;
  ServedFile served;
  // Has to come before the move below, which empties the bytes it inspects.
  served.content_type = content_type_for(path, *bytes);
  served.bytes = std::move(*bytes);
  return served;
}

}  // namespace vorn_lib::shell
