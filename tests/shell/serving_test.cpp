// The page's files: lookup, Brotli decoding, the fallback chain and the content types.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <random>

#include "shell/context.h"
#include "shell/file_table.h"
#include "shell/scheme.h"

using namespace vorn_lib::shell;

namespace {

// A literal with NUL bytes would be cut at the first one when it turns into a string_view, so the
// font entries below pass a std::string with its length.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  // Goes in as the capacity of the buffer and comes back as the compressed length, to which the
  // buffer is then cut.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(), data.data(), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// A small table like the generator's: sorted keys, compressed bytes.
struct Table {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> raw;
  // Owns the compressed bytes that the entries in files point into, so it must live and stay
  // unchanged as long as the table is used.
  std::vector<std::vector<std::uint8_t>> packed;
  std::vector<std::string> keys;
  std::vector<EmbeddedFile> files;
  FileTable table;
  // The entry named by damaged gets text in place of a Brotli stream: its key is found, but its
  // content can't be decoded.
  Table(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries, std::string damaged = "") {
    std::sort(entries.begin(), entries.end());
    raw = std::move(entries);
    for (auto& [k, v] : raw) {
      keys.push_back(k);
      packed.push_back(k == damaged ? bytes_of("not brotli at all, not at all") : brotli(v));
    }
    // A second loop, run once keys and packed have stopped growing. Growth moves the strings, and
    // a short string keeps its characters inside the object, so anything pointing at them from an
    // earlier pass could be left dangling.
    for (std::size_t i = 0; i < raw.size(); ++i) files.push_back({keys[i], packed[i].data(), packed[i].size()});
    table = FileTable(files);
  }
};

const std::string INDEX = "<!doctype html><html><head></head><body>index</body></html>";

Table page() {
  // Returned as a temporary, which is built directly in the caller's variable. A copy would have
  // its own packed buffers while its files still pointed into those of the source.
  return Table({{"/index.html", bytes_of(INDEX)},
                {"/about.html", bytes_of("<!DOCTYPE html><p>about</p>")},
                {"/docs/index.html", bytes_of("<html><p>docs</p></html>")},
                {"/assets/index-AbC_1-2x.js", bytes_of("console.log(1)")},
                {"/assets/index-DeF34567.css", bytes_of("body{}")},
                {"/vorn-icon.svg", bytes_of("<?xml version=\"1.0\"?><svg></svg>")},
                {"/favicon.svg", bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>")},
                {"/assets/KaTeX_Main-Regular-B22Nviop.woff2", bytes_of(std::string("wOF2\0\1\0\0", 8))},
                {"/assets/KaTeX_Main-Regular-C3hdh1x9.woff", bytes_of(std::string("wOFF\0\1\0\0", 8))},
                {"/assets/KaTeX_Main-Regular-ypZvNtVU.ttf", bytes_of(std::string("\0\1\0\0\0\x10", 6))},
                {"/a b.txt", bytes_of("spaced")},
                {"/data.json", bytes_of("{\"a\":1}")},
                {"/notes.txt", bytes_of("plain words")},
                {"/noext", bytes_of("no extension")}});
}

std::string served_text(const FileTable& t, std::string_view path) {
  auto s = serve_request(t, path);
  return s ? std::string(s->bytes.begin(), s->bytes.end()) : "<none>";
}

TEST(FileTable, ExactLookupDecompressesAfresh) {
  Table t = page();
  auto a = t.table.get("/index.html");
  ASSERT_TRUE(a);
  EXPECT_EQ(std::string(a->begin(), a->end()), INDEX);
  // Lookup is by the exact key: letter case, the leading slash and the full extension all count.
  // The more lenient matching belongs to serve_request.
  EXPECT_FALSE(t.table.get("/INDEX.html"));
  EXPECT_FALSE(t.table.get("index.html"));
  EXPECT_FALSE(t.table.get("/index.htm"));
  EXPECT_FALSE(t.table.get(""));
  // A fresh buffer each time.
  auto b = t.table.get("/index.html");
  // Both results are alive at this point, so different addresses mean separate buffers.
  EXPECT_NE(a->data(), b->data());
}

TEST(FileTable, LargeFilesCrossManyWindows) {
  // The fixed seed gives the same data in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<std::uint8_t> big(300 * 1024);
  // About one byte in seven is random and the rest are a, b or c: this compresses, yet leaves a
  // long stream. The check below makes sure that it is longer than 8192 bytes.
  for (auto& b : big) b = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);
  auto packed = brotli(big);
  ASSERT_GT(packed.size(), 4096u * 2);
  auto out = brotli_decompress(packed);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, big);
  // Truncated or damaged streams are "missing", not errors.
  EXPECT_FALSE(brotli_decompress({packed.data(), packed.size() / 2}));
  auto damaged = packed;
  // Changes 50 bytes in the middle but keeps the first ten and the length, so this case differs
  // from the truncated one: the stream is complete but wrong.
  for (std::size_t i = 10; i < 60; ++i) damaged[i] ^= 0x5a;
  EXPECT_FALSE(brotli_decompress(damaged));
  // Empty input still gives a valid stream, and decoding it gives a present but empty result,
  // which must not be mixed up with "missing".
  EXPECT_TRUE(brotli_decompress(brotli({})).value().empty());
}

// "/docs" shows the chain: neither "/docs" nor "/docs.html" is in the table, "/docs/index.html"
// is. "/about/" first loses its slash and then matches "/about.html". A path that matches nothing
// gets the start page, so even an unknown script is answered with HTML.
TEST(Serving, FallbackChain) {
  Table t = page();
  struct Case {
    const char* request;
    std::string body;
  } cases[] = {
      {"/", INDEX},
      {"", INDEX},
      {"/index.html", INDEX},
      {"/index", INDEX},                                  // the ".html" fallback
      {"/about", "<!DOCTYPE html><p>about</p>"},          // the ".html" fallback
      {"/about/", "<!DOCTYPE html><p>about</p>"},         // one trailing slash dropped
      {"/docs", "<html><p>docs</p></html>"},              // "/index.html" below the path
      {"/docs/", "<html><p>docs</p></html>"},
      {"/assets/unknown-12345678.js", INDEX},             // last resort: the start page
      {"/assets/", INDEX},
      {"/a%20b.txt", "spaced"},                           // percent-decoded
      {"/assets/index-AbC_1-2x.js", "console.log(1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(served_text(t.table, c.request), c.body) << c.request;
}

TEST(Serving, FailsWhenNothingAndNoStartPage) {
  // Without "/index.html" the last resort has nothing to offer, so the request fails; a direct hit
  // still works.
  Table t({{"/only.js", bytes_of("1")}});
  EXPECT_FALSE(serve_request(t.table, "/missing"));
  EXPECT_TRUE(serve_request(t.table, "/only.js"));
}

TEST(Serving, DamagedFileCountsAsMissing) {
  // The key "/app.js" exists, so a check for the key alone would stop there. The failed decoding
  // has to send the request on through the fallbacks.
  Table t({{"/index.html", bytes_of(INDEX)}, {"/app.js", bytes_of("x")}}, "/app.js");
  auto s = serve_request(t.table, "/app.js");
  ASSERT_TRUE(s);
  EXPECT_EQ(std::string(s->bytes.begin(), s->bytes.end()), INDEX);
  // The start page's bytes say HTML, whatever the requested extension.
  EXPECT_EQ(s->content_type, "text/html");
}

TEST(Serving, ContentTypes) {
  Table t = page();
  struct Case {
    const char* request;
    const char* type;
  } cases[] = {
      {"/", "text/html"},
      {"/index.html", "text/html"},
      {"/assets/index-AbC_1-2x.js", "text/javascript"},
      {"/assets/index-DeF34567.css", "text/css"},
      {"/vorn-icon.svg", "image/svg+xml"},  // XML bytes, but SVG goes by extension
      {"/favicon.svg", "image/svg+xml"},
      {"/assets/KaTeX_Main-Regular-B22Nviop.woff2", "font/woff2"},
      {"/assets/KaTeX_Main-Regular-C3hdh1x9.woff", "font/woff"},
      {"/assets/KaTeX_Main-Regular-ypZvNtVU.ttf", "font/ttf"},
      {"/data.json", "application/json"},
      {"/notes.txt", "text/plain"},
      {"/noext", "text/html"},
      {"/assets/missing.mjs", "text/html"},  // start page bytes are recognised as HTML
  };
  for (const auto& c : cases) {
    auto s = serve_request(t.table, c.request);
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(s) << c.request;
    EXPECT_EQ(s->content_type, c.type) << c.request;
  }
}

TEST(Serving, TypesByExtension) {
  // An unknown or missing extension gives text/html. The dot in "dir.v2/file" belongs to the
  // folder, so the file counts as having none. wasm is not known by extension; its type comes from
  // the bytes, as checked below.
  const std::pair<const char*, const char*> cases[] = {
      {"a.css", "text/css"},          {"a.less", "text/css"},       {"a.sass", "text/css"},
      {"a.styl", "text/css"},         {"a.csv", "text/csv"},        {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"}, {"a.js", "text/javascript"}, {"a.mjs", "text/javascript"},
      {"a.json", "application/json"}, {"a.jsonld", "application/ld+json"}, {"a.mp4", "video/mp4"},
      {"a.rtf", "application/rtf"},   {"a.svg", "image/svg+xml"},   {"a.txt", "text/plain"},
      {"a.bin", "application/octet-stream"}, {"a.wasm", "text/html"}, {"a", "text/html"},
      {"dir.v2/file", "text/html"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(content_type_by_extension(path), type) << path;
  // Recognised bytes win over the extension, except for SVG.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  EXPECT_EQ(content_type_for("x.js", png), "image/png");
  // The signature "\0asm" followed by version 1 as a little-endian number.
  std::vector<std::uint8_t> wasm = {0, 'a', 's', 'm', 1, 0, 0, 0};
  EXPECT_EQ(content_type_for("/assets/onig-x.wasm", wasm), "application/wasm");
  EXPECT_EQ(content_type_for("x.svg", png), "image/svg+xml");
}

TEST(Serving, PercentDecodingReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode("/a%20b"), "/a b");
  EXPECT_EQ(percent_decode("/%C3%BC"), "/\xC3\xBC");
  // The byte FF can't occur in UTF-8, so it becomes U+FFFD, which is EF BF BD in UTF-8. A "%"
  // without two hex digits after it is no escape and stays as it is.
  EXPECT_EQ(percent_decode("/%FF"), "/\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  EXPECT_EQ(percent_decode("/%zz"), "/%zz");
}

TEST(EmbeddedPage, HasTheStartPageAndIsSorted) {
  FileTable files = embedded_page_files();
  ASSERT_FALSE(files.files().empty());
  // The strict comparison checks for duplicates as well as order: two equal paths next to each
  // other would fail.
  for (std::size_t i = 1; i < files.files().size(); ++i)
    EXPECT_LT(files.files()[i - 1].path, files.files()[i].path);
  auto index = serve_request(files, "/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_type, "text/html");
  std::string html(index->bytes.begin(), index->bytes.end());
  EXPECT_NE(html.find("<html"), std::string::npos);
  // Every file of the table decompresses.
  for (const auto& f : files.files()) EXPECT_TRUE(files.get(f.path)) << f.path;
}

TEST(Context, IdentityAndIcon) {
  Context c = generate_context();
  EXPECT_EQ(c.product_name, "Vorn");
  EXPECT_EQ(c.version, "1.0.5");
  EXPECT_EQ(c.identifier, "com.vorn.reader");
  EXPECT_EQ(c.description, "Vellumor App");
  EXPECT_EQ(c.default_window_icon.width, 32);
  EXPECT_EQ(c.default_window_icon.height, 32);
  // 32 × 32 pixels with 4 bytes each make 4096. The check is fatal because the lines below index
  // into the data.
  ASSERT_EQ(c.default_window_icon.rgba.size(), 4096u);
  // Transparent corners, the dark square inside.
  EXPECT_EQ(c.default_window_icon.rgba[3], 0);
  // The pixel in row 16, column 2 starts at byte (16 × 32 + 2) × 4 = 2056; its red value is there
  // and its alpha at 2059. Index 3 above is in the same way the alpha of the top left pixel.
  std::size_t centre_left = (16 * 32 + 2) * 4;
  EXPECT_EQ(c.default_window_icon.rgba[centre_left + 3], 255);
  EXPECT_EQ(c.default_window_icon.rgba[centre_left], 0x1a);
}

// Three numbers are required, without leading zeros or a "v" in front; a pre-release and a build
// part may follow.
TEST(Context, SemanticVersions) {
  EXPECT_TRUE(is_semantic_version("1.0.5"));
  EXPECT_TRUE(is_semantic_version("0.0.0-rc.1+build.5"));
  EXPECT_FALSE(is_semantic_version("1.0"));
  EXPECT_FALSE(is_semantic_version("01.0.0"));
  EXPECT_FALSE(is_semantic_version("v1.0.0"));
}

}  // namespace
