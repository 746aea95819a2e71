// The scheme's image route: which files it answers (by their bytes, regular files only, within the
// size cap) and how it reads the path from the request.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "../commands/test_fixtures.h"
#include "shell/image_route.h"
#include "shell/scheme.h"

using namespace vorn_lib::shell;
using vorn_test::TempDir;
using vorn_test::write_bytes;

namespace {

// A real image of the given format, encoded by gdk-pixbuf.
std::string encoded(const char* format) {
  // The fill value is read as red, green, blue, alpha, so 0x3366ccff is an opaque blue. A new
  // pixbuf has undefined pixels, so the fill is what gives the encoder defined input.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 4);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // The last nullptr ends the variadic list of encoder options. On success the buffer is a new
  // allocation that belongs to the caller and doesn't depend on the pixbuf, which is why the
  // pixbuf can be released before the result is looked at.
  gboolean ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, &error, nullptr);
  g_object_unref(pixbuf);
  if (!ok) {
    std::string message = error ? error->message : "unknown";
    g_clear_error(&error);
    // A fatal assertion can't be used in a function that returns a value, so the failure is
    // recorded and an empty string goes back.
    ADD_FAILURE() << "cannot encode " << format << ": " << message;
    return {};
  }
  // The size is passed because encoded images contain NUL bytes, at which a plain C-string copy
  // would stop.
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

// A literal with its NUL bytes, whatever its length.
template <std::size_t N>
std::string lit(const char (&s)[N]) {
  // N counts the terminating NUL, so N - 1 bytes are the written ones: "\0\1\0\0\0\x10" has N = 7
  // and gives 6 bytes. Building from the pointer alone would stop at the leading NUL and give an
  // empty string.
  return std::string(s, N - 1);
}

// A 1×1 transparent GIF.
const std::string GIF = lit(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b");
// The start of a WebP and of an AVIF file (the route looks only at their headers).
const std::string WEBP = lit("RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00\x10\x07\x10\x11\x11\x88\x88\xfe\x07\x00");
// The literal is split after \x20 and before "avif" because f and a are hex digits and would be
// read as part of the escape. The leading size 0x20 is the whole box: 4 size + 4 "ftyp" + 4 major
// brand + 4 version + 16 compatible brands = 32.
const std::string AVIF = lit("\x00\x00\x00\x20" "ftypavif\x00\x00\x00\x00" "avifmif1miafMA1B");
// Here the major brand is mif1 and avif stands only among the compatible brands, so looking at
// bytes 8 to 11 alone would miss it.
const std::string AVIF_COMPATIBLE = lit("\x00\x00\x00\x1c" "ftypmif1\x00\x00\x00\x00" "mif1avifmiaf");
const std::string SVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>";

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// Each file is written, read back through the route and compared byte for byte, so the answer has
// to be the file's own content and not a converted picture.
TEST(ImageRoute, AnswersRealImagesWithTheTypeTheirBytesDeclare) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    const char* type;
  };
  const Case cases[] = {
      {"shot.png", encoded("png"), "image/png"},
      {"photo.jpg", encoded("jpeg"), "image/jpeg"},
      {"old.bmp", encoded("bmp"), "image/bmp"},
      {"favicon.ico", encoded("ico"), "image/x-icon"},
      {"dot.gif", GIF, "image/gif"},
      {"pic.webp", WEBP, "image/webp"},
      {"pic.avif", AVIF, "image/avif"},
      {"drawing.svg", SVG, "image/svg+xml"},
      // The name says nothing: a PNG without extension is a PNG, one named .txt too.
      {"no-extension", encoded("png"), "image/png"},
      {"misnamed.txt", encoded("jpeg"), "image/jpeg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops at a failed encoding, which would otherwise show up as a confusing 415 for an empty
    // file.
    ASSERT_FALSE(c.content.empty());
    write_bytes(dir / c.name, c.content);
    ImageAnswer answer = read_image_file(dir / c.name);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, c.type);
    EXPECT_EQ(answer.bytes, bytes(c.content));
  }
}

// The three refusals differ in kind: 404 when the path leads to no file, 403 when it leads to
// something that isn't a regular file, 415 when a regular file's bytes are no known image.
TEST(ImageRoute, RefusesWhatIsNotAnImageFile) {
  TempDir dir;
  write_bytes(dir / "notes.png", "# Not an image\n\nJust Markdown.\n");
  write_bytes(dir / "empty.png", "");
  write_bytes(dir / "page.svg", "<!DOCTYPE html><html><body><svg></svg></body></html>");
  // The text shares its first two letters with the bitmap signature, so "BM" alone must not be
  // enough for image/bmp.
  write_bytes(dir / "bm.bmp", "BMW and other cars, a text file that begins with BM.");
  std::filesystem::create_directory(dir / "folder.png");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  write_bytes(dir / "real.png", encoded("png"));
  // Links are judged by their target: the one to the folder is refused like the folder, the one to
  // the real image is answered.
  std::filesystem::create_directory_symlink(dir / "folder.png", dir / "link-to-folder.png");
  std::filesystem::create_symlink(dir / "real.png", dir / "link-to-real.png");

  struct Case {
    std::string path;
    int status;
  };
  // "notes.png/inside.png" uses a regular file as a folder; the system reports that with another
  // error than a missing name, but the answer is 404 for both.
  const Case cases[] = {
      {dir / "notes.png", 415},
      {dir / "empty.png", 415},
      {dir / "page.svg", 415},
      {dir / "bm.bmp", 415},
      {dir / "missing.png", 404},
      {dir / "notes.png/inside.png", 404},
      {dir / "folder.png", 403},
      {dir / "link-to-folder.png", 403},
      // A pipe would block a plain open until a writer comes: it is refused without opening it.
      {dir / "pipe.png", 403},
      {"/dev/zero", 403},
      {"/dev/null", 403},
      {dir / "link-to-real.png", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ImageAnswer answer = read_image_file(c.path);
    EXPECT_EQ(answer.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(answer.content_type, "text/plain");
      EXPECT_FALSE(answer.reason.empty());
    }
  }
}

TEST(ImageRoute, UnreadableFileIsForbidden) {
  // Permission bits don't stop root from reading, so the expected refusal could not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  write_bytes(dir / "secret.png", encoded("png"));
  // The content is a valid image in a regular file, so only the missing read permission can cause
  // the 403.
  ASSERT_EQ(::chmod((dir / "secret.png").c_str(), 0), 0);
  EXPECT_EQ(read_image_file(dir / "secret.png").status, 403);
}

TEST(ImageRoute, SizeCap) {
  TempDir dir;
  std::string png = encoded("png");
  write_bytes(dir / "a.png", png);
  // The cap is inclusive: a file of exactly that many bytes passes, and a cap one byte smaller
  // gives 413. Measuring the encoded image keeps the test independent of how the encoder packs it.
  EXPECT_EQ(read_image_file(dir / "a.png", png.size()).status, 200);
  ImageAnswer over = read_image_file(dir / "a.png", png.size() - 1);
  EXPECT_EQ(over.status, 413);
  EXPECT_TRUE(over.content_type == "text/plain");
}

TEST(ImageRoute, RecognisesSvgAfterItsPrelude) {
  // The entity value "x>y" and the internal subset put a ">" inside the DOCTYPE, so skipping to
  // the first ">" would stop too early. "<svgx>" shows that the element name has to end after svg,
  // and an unclosed comment hides whatever follows it.
  const std::pair<std::string, bool> cases[] = {
      {SVG, true},
      {"\xEF\xBB\xBF<svg>", true},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Drawn by hand -->\n<svg\n  width=\"1\"/>", true},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
       "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n<!ENTITY ns \"x>y\">\n]>\n<svg version=\"1.1\">",
       true},
      {"<svg/>", true},
      {"<svgx>", false},
      {"<html><svg></svg></html>", false},
      {"<!-- never closed <svg>", false},
      {"plain text", false},
      {"", false},
  };
  for (const auto& [text, svg] : cases) {
    SCOPED_TRACE(text);
    // An empty string is the answer for bytes of no known type.
    EXPECT_EQ(sniff_image_type(bytes(text)), svg ? "image/svg+xml" : "");
  }
  EXPECT_EQ(sniff_image_type(bytes(AVIF_COMPATIBLE)), "image/avif");
  // Fonts and scripts of the page are no images.
  EXPECT_EQ(sniff_image_type(bytes(lit("wOF2\0\1\0\0"))), "");
  // These bytes begin with NUL like an AVIF box size does, but no "ftyp" follows.
  EXPECT_EQ(sniff_image_type(bytes(lit("\0\1\0\0\0\x10"))), "");
}

TEST(ImageRoute, ReadsThePathFromTheRequest) {
  // Decoding happens after the query is split, so %26 and %3D end up in the path instead of
  // cutting it. A "+" stays a plus and is not turned into a space as in form data. Relative paths
  // pass through unchanged, while an empty path and an encoded NUL give no path at all.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"vorn://app/__image?path=%2Fhome%2Fann%2Fimg%2Fa%20b.png", "/home/ann/img/a b.png"},
      {"vorn://app/__image?path=%2Fa%2Bb%26c%3D.png", "/a+b&c=.png"},
      {"vorn://app/__image?path=/plain/a+b.png", "/plain/a+b.png"},
      {"vorn://app/__image?x=1&path=%2Fcaf%C3%A9.png", "/café.png"},
      {"vorn://app/__image?path=img%2Frelative.png", "img/relative.png"},
      {"vorn://app/__image?path=", std::nullopt},
      {"vorn://app/__image", std::nullopt},
      {"vorn://app/__image?file=%2Fa.png", std::nullopt},
      {"vorn://app/__image?path=%2Fa.png%00.txt", std::nullopt},
      {"not a uri", std::nullopt},
  };
  for (const auto& [uri, path] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(image_path_from_uri(uri), path);
  }
}
