/*
 * Runs the file commands against real files in temporary folders, with the dialogs and the opener
 * replaced by the doubles of FakeApp. A test scripts the double or prepares the folder, calls one
 * command, then compares the answer, what the double recorded and what is left on disk. Successful
 * answers are JSON text, so strings are decoded before comparing, while errors are compared whole,
 * prefix included. The umask, the working directory and the file-size limit belong to the whole
 * process, so tests that change them put them back before checking results.
 */
#include "commands/file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/os_error.h"
#include "test_fixtures.h"

namespace file = vorn_lib::commands::file;
using vorn_test::FakeApp;
using vorn_test::TempDir;

namespace {

// Decodes a successful answer from its JSON string form. A failed answer is recorded as a test
// failure and becomes "", so the caller goes on. It can't take the answer "null": get<std::string>
// throws on a JSON null, which is why those answers are compared as raw text.
std::string answer_text(const file::Answer& answer) {
  EXPECT_TRUE(answer.ok()) << answer.error();
  return answer.ok() ? nlohmann::json::parse(answer.value()).get<std::string>() : "";
}

// ---- read_file_content ----

struct ReadCase {
  // Also becomes the last part of the test's name, where GoogleTest accepts only letters, digits
  // and underscores.
  const char* name;
  // A std::string and not a char pointer, so that a case can hold NUL bytes.
  std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup; without it, a case would be printed as a
// dump of the struct's raw memory.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadsText : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsText, AnswersTheBytesExactly) {
  TempDir dir;
  const std::string path = dir / "doc.md";
  vorn_test::write_bytes(path, GetParam().bytes);
  EXPECT_EQ(answer_text(file::read_file_content(path)), GetParam().bytes);
}

// The multibyte case has sequences of two, three and four bytes and ends with U+10FFFF, the
// highest code point. The NUL case passes its length, 6, because a string built from the bare
// literal would end after "a".
INSTANTIATE_TEST_SUITE_P(
    Files, ReadsText,
    ::testing::Values(ReadCase{"empty", ""}, ReadCase{"ascii", "# Title\n\nBody\n"},
                      ReadCase{"byte_order_mark_kept", "\xEF\xBB\xBF# Title\n"},
                      ReadCase{"multibyte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
                      ReadCase{"nul_and_controls", std::string("a\0b\x01\"\\", 6)},
                      ReadCase{"large", std::string(3 * 1024 * 1024 + 7, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

class RejectsInvalidUtf8 : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RejectsInvalidUtf8, WithTheStreamText) {
  TempDir dir;
  const std::string path = dir / "bad.md";
  // Valid text on both sides puts the bad bytes in the middle, so a check of only the start or the
  // end of the file would miss them.
  vorn_test::write_bytes(path, "fine text " + GetParam().bytes + " more");
  auto answer = file::read_file_content(path);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to read file: stream did not contain valid UTF-8");
}

// The edges of UTF-8: C0 AF and E0 80 AF are longer spellings of "/" (2F), ED A0 80 would be the
// surrogate U+D800, and F4 90 80 80 would be U+110000, one past the maximum. E2 82 lacks its third
// byte, as a space follows it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RejectsInvalidUtf8,
    ::testing::Values(ReadCase{"lone_continuation", "\x80"}, ReadCase{"invalid_byte", "\xFF"},
                      ReadCase{"overlong_slash", "\xC0\xAF"}, ReadCase{"overlong_three", "\xE0\x80\xAF"},
                      ReadCase{"surrogate", "\xED\xA0\x80"}, ReadCase{"above_max", "\xF4\x90\x80\x80"},
                      ReadCase{"truncated", "\xE2\x82"}, ReadCase{"latin1", "caf\xE9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFileContent, TruncatedSequenceAtTheEnd) {
  TempDir dir;
  // Three bytes of a four-byte sequence, then the end of the file. The cases above have text after
  // the bad bytes, so only this one makes the decoder run out of input inside a sequence.
  vorn_test::write_bytes(dir / "end.md", "ends with \xF0\x9F\x98");
  auto answer = file::read_file_content(dir / "end.md");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to read file: stream did not contain valid UTF-8");
}

TEST(ReadFileContent, MissingFileCarriesTheSystemMessage) {
  TempDir dir;
  auto answer = file::read_file_content(dir / "missing.md");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to read file: No such file or directory (os error 2)");
}

TEST(ReadFileContent, DirectoryFails) {
  TempDir dir;
  // Linux lets a directory be opened for reading and reports error 21 only when it is read, so a
  // failure of the read itself must reach the answer too.
  std::filesystem::create_directory(dir / "docs.md");
  auto answer = file::read_file_content(dir / "docs.md");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to read file: Is a directory (os error 21)");
}

TEST(ReadFileContent, EmptyPathIsMissing) {
  auto answer = file::read_file_content("");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to read file: No such file or directory (os error 2)");
}

TEST(ReadFileContent, UnreadableFile) {
  TempDir dir;
  // mkdtemp creates the folder with mode 0700. Unless it is opened up, the unprivileged child
  // could not enter it and would get the same error 13 without the file's own mode being tested.
  vorn_test::open_up(dir.path());
  vorn_test::write_bytes(dir / "secret.md", "x");
  ::chmod((dir / "secret.md").c_str(), 0);
  // As root the body runs in a forked child, whose GoogleTest failures would not reach this
  // process. It therefore reports through its exit status: 0 when the text matches, 1 when it
  // differs.
  EXPECT_EQ(vorn_test::as_unprivileged([&] {
              auto answer = file::read_file_content(dir / "secret.md");
              return vorn_test::expect_text(answer.ok() ? "(read)" : answer.error(),
                                            "Failed to read file: Permission denied (os error 13)");
            }),
            0);
}

TEST(ReadFileContent, PathWithNulIsRefusedNotTruncated) {
  TempDir dir;
  vorn_test::write_bytes(dir / "a.md", "a");
  // The length 9 is "a.md" (4), the NUL (1) and ".txt" (4). A path cut at the NUL would name the
  // existing a.md and read it successfully.
  auto answer = file::read_file_content(dir / std::string("a.md\0.txt", 9));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to read file: file name contained an unexpected NUL byte");
}

TEST(ReadFileContent, RelativePathResolvesAgainstTheWorkingDirectory) {
  TempDir dir;
  vorn_test::write_bytes(dir / "rel.md", "relative");
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto answer = file::read_file_content("./rel.md");
  // Restored before the check and before dir is removed, so the process is not left in a deleted
  // folder.
  std::filesystem::current_path(before);
  EXPECT_EQ(answer_text(answer), "relative");
}

TEST(OsErrorText, IsMessageThenNumber) {
  EXPECT_EQ(vorn_lib::commands::os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(vorn_lib::commands::os_error_text(13), "Permission denied (os error 13)");
}

// ---- open_file ----

TEST(OpenFile, OffersTheMarkdownFilterAndAnswersThePath) {
  FakeApp app;
  // The quotes, the backslash and the two-byte character survive only if the command escapes the
  // path properly as JSON.
  app.dialogs->answer = "/home/u/My \"notes\"\\caf\xC3\xA9.md";
  auto answer = file::open_file(app.handle);
  EXPECT_EQ(answer_text(answer), "/home/u/My \"notes\"\\caf\xC3\xA9.md");
  EXPECT_EQ(app.dialogs->filter_name, "Markdown");
  EXPECT_EQ(app.dialogs->extensions, (std::vector<std::string>{"md", "markdown", "mdx"}));
  // FakeDialogs sets default_name only in pick_save_path, so an empty value shows that the open
  // dialog was used.
  EXPECT_FALSE(app.dialogs->default_name.has_value());
}

TEST(OpenFile, CancelledAnswersNull) {
  FakeApp app;
  auto answer = file::open_file(app.handle);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value(), "null");
  // One call shows that "null" came from a cancelled dialog and not from skipping it.
  EXPECT_EQ(app.dialogs->calls, 1);
}

// ---- export_html ----

class ExportHtml : public ::testing::Test {
 protected:
  FakeApp app;
  TempDir dir;
};

TEST_F(ExportHtml, OffersTheHtmlFilterWithTheNameAsGiven) {
  for (std::string name : {"", "notes.html", "weird name.md.html"}) {
    // An empty optional is how the fake dialog reports a cancel.
    app.dialogs->answer.reset();
    auto answer = file::export_html(app.handle, "<p>x</p>", name);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), "null");
    EXPECT_EQ(app.dialogs->filter_name, "HTML");
    EXPECT_EQ(app.dialogs->extensions, (std::vector<std::string>{"html"}));
    // For the name "" this still needs a set optional: an unset one does not equal an empty
    // string, so the empty name must really be passed on.
    EXPECT_EQ(app.dialogs->default_name, name);
  }
  EXPECT_TRUE(vorn_test::entries(dir.path()).empty()) << "a cancelled export writes nothing";
}

TEST_F(ExportHtml, WritesANewFileWithTheUsualMode) {
  // A fixed umask makes the expected mode independent of the environment: 0666 without 022 is
  // 0644.
  const mode_t old_mask = ::umask(022);
  const std::string path = dir / "out.html";
  app.dialogs->answer = path;
  const std::string content = "<!DOCTYPE html>\n<p>caf\xC3\xA9</p>\r\n";
  auto answer = file::export_html(app.handle, content, "out.html");
  ::umask(old_mask);
  EXPECT_EQ(answer_text(answer), path);
  EXPECT_EQ(vorn_test::read_bytes(path), content);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The listing would also show a temporary file left beside the result.
  EXPECT_EQ(vorn_test::entries(dir.path()), (std::vector<std::string>{"out.html"}));
}

TEST_F(ExportHtml, ReplacesAnExistingFileWhole) {
  const std::string path = dir / "out.html";
  // New contents longer than the old 5000 bytes, shorter and empty: if the old file were
  // overwritten without being cut, the last two would end in leftover "o" bytes.
  for (std::string content : {std::string(10000, 'a'), std::string("short"), std::string()}) {
    vorn_test::write_bytes(path, std::string(5000, 'o'));
    ::chmod(path.c_str(), 0640);
    app.dialogs->answer = path;
    EXPECT_EQ(answer_text(file::export_html(app.handle, content, "out.html")), path);
    EXPECT_EQ(vorn_test::read_bytes(path), content);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // 0640 differs from the 0644 a new file gets under the usual umask, so a replacement that
    // doesn't take over the old mode is noticed.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
  }
  EXPECT_EQ(vorn_test::entries(dir.path()), (std::vector<std::string>{"out.html"}));
}

TEST_F(ExportHtml, WritesThroughASymbolicLink) {
  std::filesystem::create_directory(dir / "real");
  vorn_test::write_bytes(dir / "real/target.html", "old");
  // The target is relative to the folder of the link, not to the working directory.
  std::filesystem::create_symlink("real/target.html", dir / "link.html");
  app.dialogs->answer = dir / "link.html";
  EXPECT_EQ(answer_text(file::export_html(app.handle, "new", "link.html")), dir / "link.html");
  // Renaming a new file onto the chosen path would turn the link into a regular file and leave the
  // target with "old".
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.html"));
  EXPECT_EQ(vorn_test::read_bytes(dir / "real/target.html"), "new");
  EXPECT_EQ(vorn_test::entries(dir / "real"), (std::vector<std::string>{"target.html"}));
}

TEST_F(ExportHtml, DeviceIsWrittenToNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  const std::string path = dir / "null";
  // Character device 1:3 is the null device on Linux: writes succeed and the data vanishes, so
  // only the node's type can show whether it was replaced.
  ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  app.dialogs->answer = path;
  EXPECT_EQ(answer_text(file::export_html(app.handle, "<p>gone</p>", "null")), path);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(vorn_test::entries(dir.path()), (std::vector<std::string>{"null"}));
}

TEST_F(ExportHtml, MissingFolderFails) {
  app.dialogs->answer = dir / "gone/out.html";
  auto answer = file::export_html(app.handle, "x", "out.html");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to write file: No such file or directory (os error 2)");
}

TEST_F(ExportHtml, DirectoryTargetFailsAndLeavesNothing) {
  std::filesystem::create_directory(dir / "out.html");
  app.dialogs->answer = dir / "out.html";
  auto answer = file::export_html(app.handle, "x", "out.html");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to write file: Is a directory (os error 21)");
  // Nothing may be left beside the directory, nor inside it, which the next check covers.
  EXPECT_EQ(vorn_test::entries(dir.path()), (std::vector<std::string>{"out.html"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out.html"));
}

TEST_F(ExportHtml, UnwritableFolderFailsAndKeepsTheOldFile) {
  vorn_test::write_bytes(dir / "out.html", "old");
  ::chmod((dir / "out.html").c_str(), 0666);
  // The file itself is writable for everyone (0666), so the refusal comes from the folder, where
  // mode 0555 forbids creating or renaming entries.
  vorn_test::open_up(dir.path(), 0555);
  app.dialogs->answer = dir / "out.html";
  EXPECT_EQ(vorn_test::as_unprivileged([&] {
              auto answer = file::export_html(app.handle, "new", "out.html");
              return vorn_test::expect_text(answer.ok() ? "(written)" : answer.error(),
                                            "Failed to write file: Permission denied (os error 13)");
            }),
            0);
  vorn_test::open_up(dir.path(), 0755);
  EXPECT_EQ(vorn_test::read_bytes(dir / "out.html"), "old");
}

// A write that fails half way (here: the file-size limit) must leave the old file as it was
// and no temporary file behind; a plain truncating write would have destroyed it.
TEST_F(ExportHtml, FailedWriteKeepsTheOldFileIntact) {
  const std::string path = dir / "out.html";
  const std::string old_content = "the old export, which must survive";
  vorn_test::write_bytes(path, old_content);

  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. Writing 100000
  // bytes then stops after 8 with error 27, given that SIGXFSZ is ignored; by default that signal
  // would end the process.
  limited.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  app.dialogs->answer = path;
  auto answer = file::export_html(app.handle, std::string(100000, 'n'), "out.html");
  ::setrlimit(RLIMIT_FSIZE, &saved);

  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to write file: File too large (os error 27)");
  EXPECT_EQ(vorn_test::read_bytes(path), old_content);
  // The partly written data must not remain under another name either.
  EXPECT_EQ(vorn_test::entries(dir.path()), (std::vector<std::string>{"out.html"}));
}

// ---- reveal_file and open_url ----

TEST(RevealFile, PassesThePathAndPrefixesTheOpenersError) {
  FakeApp app;
  auto ok = file::reveal_file(app.handle, "notes/a.md");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), "null");
  app.opener->error = "No such file or directory (os error 2)";
  auto failed = file::reveal_file(app.handle, "/nope.md");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to reveal file: No such file or directory (os error 2)");
  // FakeOpener records a path before it answers its error, so the failed call is listed too.
  EXPECT_EQ(app.opener->revealed, (std::vector<std::string>{"notes/a.md", "/nope.md"}));
}

TEST(OpenUrl, PassesTheUrlUnchangedAndPrefixesTheOpenersError) {
  FakeApp app;
  // The space and the quotes would change if the command encoded or normalized the address.
  const std::string url = "https://example.invalid/a b?q=\"x\"#frag";
  auto ok = file::open_url(app.handle, url);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), "null");
  app.opener->error = "no handler";
  auto failed = file::open_url(app.handle, "mailto:someone@example.invalid");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to open URL: no handler");
  EXPECT_EQ(app.opener->urls, (std::vector<std::string>{url, "mailto:someone@example.invalid"}));
}

TEST(OpenUrl, OnlyWebMailAndPhoneAddressesReachTheOpener) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"http://example.invalid/", true},      {"HTTPS://EXAMPLE.INVALID/", true},
      {"mailto:a@example.invalid", true},     {"tel:+4912345", true},
      {"file:///etc/passwd", false},          {"FILE:///etc/shadow", false},
      {"/etc/passwd", false},                 {"javascript:alert(1)", false},
      {"vorn://app/index.html", false},       {"smb://host/share", false},
      {"data:text/html,<b>x</b>", false},     {"", false},
      {"https", false},                       {" https://example.invalid/", false},
      {"ht tp://example.invalid/", false},    {"weird:thing", false},
  };
  for (const auto& c : cases) {
    // A new FakeApp for each case, so that the opener's count covers this address alone.
    FakeApp app;
    auto answer = file::open_url(app.handle, c.url);
    EXPECT_EQ(answer.ok(), c.opened) << c.url;
    EXPECT_EQ(app.opener->urls.size(), c.opened ? 1u : 0u) << c.url;
    if (!c.opened) {
      EXPECT_EQ(answer.error(), "Failed to open URL: only http, https, mailto and tel addresses can be opened");
    }
  }
}

// ---- get_pending_files ----

TEST(GetPendingFiles, DrainsInOrderOnce) {
  vorn_lib::state::PendingFiles pending;
  EXPECT_EQ(file::get_pending_files(pending), "[]");
  // The repeated "a.md" must come back twice: the list is neither sorted nor freed of duplicates.
  pending.paths = {"a.md", "notes/c.markdown", "a.md"};
  EXPECT_EQ(nlohmann::json::parse(file::get_pending_files(pending)),
            nlohmann::json({"a.md", "notes/c.markdown", "a.md"}));
  // The call empties the list it answers, so a second call gets "[]" and no file is handed over
  // twice.
  EXPECT_TRUE(pending.paths.empty());
  EXPECT_EQ(file::get_pending_files(pending), "[]");
}

}  // namespace
