// Start-up hand-over of the command-line files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commands/file.h"
#include "lib.h"
#include "state.h"
#include "test_app.h"

namespace fs = std::filesystem;
using namespace vorn_lib;

namespace {

class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd = fs::current_path();
    dir = fs::temp_directory_path() / ("vorn-handover-" + std::to_string(::getpid()));
    fs::create_directories(dir / "notes");
    fs::current_path(dir);
    for (const char* f : {"a.md", "b.MD", "c.markdown", "notes.txt", "notes/a.md", ".md", "README.MD", "x.mdx",
                          "notes.Markdown", "prog.md"})
      std::ofstream(dir / f) << "# x\n";
    fs::create_directories(dir / "docs.md");
    fs::create_symlink(dir / "a.md", dir / "link.md");
    fs::create_symlink(dir / "gone", dir / "broken.md");
    app.handle().manage(std::make_shared<state::AppState>());
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    fs::remove_all(dir);
  }
  std::string cwd() const { return dir.string(); }
  std::vector<std::string> pending() { return app.handle().state<state::AppState>().pending_files->paths; }
  std::vector<std::string> opened() {
    std::vector<std::string> out;
    for (auto& [event, payload] : app.events) {
      EXPECT_EQ(event, "open-file");
      out.push_back(nlohmann::json::parse(payload).get<std::string>());
    }
    return out;
  }
  vorn_test::TestApp app;
  fs::path dir, old_cwd;
};

TEST_F(HandOver, KeepsExistingMarkdownArgumentsInOrderMadeAbsolute) {
  hand_over_initial_files(app.handle(), {"vorn", "a.md", "b.MD", "c.markdown", "missing.md", "notes.txt"}, cwd());
  const std::vector<std::string> want = {cwd() + "/a.md", cwd() + "/c.markdown"};
  EXPECT_EQ(pending(), want);
  EXPECT_EQ(opened(), want);
}

TEST_F(HandOver, EdgeCases) {
  const std::vector<std::string> args = {
      "prog.md",                                  // the program's own name is never taken
      "README.MD", "notes.Markdown", "x.mdx",     // letter case and suffix matter
      ".md",                                      // exactly ".md" counts
      "docs.md",                                  // a directory passes the existence test
      "notes/a.md",                               // relative: made absolute
      "./a.md", "a.md", "a.md",                   // "./" dropped; duplicates kept
      "link.md", "broken.md",                     // links are followed for the test, kept in the path
      (dir / "c.markdown").string(),              // absolute: as typed
      "a.md.bak", "", "missing.markdown",
  };
  hand_over_initial_files(app.handle(), args, cwd());
  const std::string d = cwd();
  const std::vector<std::string> want = {d + "/.md",  d + "/docs.md", d + "/notes/a.md", d + "/a.md",
                                         d + "/a.md", d + "/a.md",    d + "/link.md",    d + "/c.markdown"};
  EXPECT_EQ(pending(), want);
  EXPECT_EQ(opened(), want);
}

// Files handed over by a later start, once the page has taken the queue, only go as events: a
// queue nobody drains any more would reopen them when the page starts again.
TEST_F(HandOver, AfterThePageTookTheQueueOnlyEventsGo) {
  auto& pending_files = *app.handle().state<state::AppState>().pending_files;
  hand_over_initial_files(app.handle(), {"vorn", "a.md"}, cwd());
  EXPECT_EQ(commands::file::get_pending_files(pending_files), nlohmann::json({cwd() + "/a.md"}).dump());
  // A later start in another folder names its files relative to that folder.
  hand_over_initial_files(app.handle(), {"vorn", "a.md", "c.markdown"}, (dir / "notes").string());
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(opened(), (std::vector<std::string>{cwd() + "/a.md", cwd() + "/notes/a.md"}));
}

TEST(HandOverArguments, ProgramNameThenMarkdownArgumentsMadeAbsolute) {
  EXPECT_EQ(hand_over_arguments({"vorn", "a.md", "--help", "notes.txt", "/x/b.markdown", "c.MD", "d/e.md"}, "/w"),
            (std::vector<std::string>{"vorn", "/w/a.md", "/x/b.markdown", "/w/d/e.md"}));
  EXPECT_EQ(hand_over_arguments({"vorn"}, "/w"), (std::vector<std::string>{"vorn"}));
  EXPECT_TRUE(hand_over_arguments({}, "/w").empty());
}

struct AbsoluteCase {
  const char* path;
  const char* base;
  const char* want;
};

class AbsolutePath : public ::testing::TestWithParam<AbsoluteCase> {};

TEST_P(AbsolutePath, Rule) {
  const auto& c = GetParam();
  EXPECT_EQ(absolute_path(c.path, c.base), c.want) << c.path << " in " << c.base;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbsolutePath,
    ::testing::Values(AbsoluteCase{"a.md", "/home/u", "/home/u/a.md"},
                      AbsoluteCase{"docs/a.md", "/home/u", "/home/u/docs/a.md"},
                      AbsoluteCase{"./a.md", "/home/u", "/home/u/a.md"},
                      AbsoluteCase{"docs//./a.md", "/home/u/", "/home/u/docs/a.md"},
                      // ".." stays: the folder before it may be a symbolic link.
                      AbsoluteCase{"../b/a.md", "/home/u", "/home/u/../b/a.md"},
                      AbsoluteCase{"link/../a.md", "/home/u", "/home/u/link/../a.md"},
                      AbsoluteCase{"a.md", "/", "/a.md"},
                      AbsoluteCase{".", "/home/u", "/home/u"},
                      AbsoluteCase{".", "/", "/"},
                      AbsoluteCase{"docs/", "/home/u", "/home/u/docs/"},
                      AbsoluteCase{".md", "/home/u", "/home/u/.md"},
                      AbsoluteCase{"ä ö/ü.md", "/home/ß", "/home/ß/ä ö/ü.md"},
                      // Absolute paths are kept exactly as typed.
                      AbsoluteCase{"/tmp/./x/../a.md", "/home/u", "/tmp/./x/../a.md"},
                      AbsoluteCase{"//srv/a.md", "/home/u", "//srv/a.md"},
                      // Without a usable base the path stays as typed.
                      AbsoluteCase{"a.md", "", "a.md"}, AbsoluteCase{"a.md", "rel", "a.md"},
                      AbsoluteCase{"", "/home/u", ""}),
    [](const ::testing::TestParamInfo<AbsoluteCase>& info) { return "case" + std::to_string(info.index); });

// $PWD keeps the symbolic links the user went through, but only while it names this folder.
TEST_F(HandOver, LaunchDirectoryKeepsLinksOfPwd) {
  fs::create_directory_symlink(dir / "notes", dir / "via");
  const char* old = std::getenv("PWD");
  std::string saved = old ? old : "";
  fs::current_path(dir / "via");
  const std::string physical = fs::canonical(dir / "notes").string();
  ::setenv("PWD", (dir / "via").c_str(), 1);
  EXPECT_EQ(launch_directory(), (dir / "via").string());
  ::setenv("PWD", cwd().c_str(), 1);  // stale: names another folder
  EXPECT_EQ(launch_directory(), physical);
  ::setenv("PWD", "via", 1);  // not absolute
  EXPECT_EQ(launch_directory(), physical);
  ::unsetenv("PWD");
  EXPECT_EQ(launch_directory(), physical);
  if (old) ::setenv("PWD", saved.c_str(), 1);
}

TEST_F(HandOver, NoArgumentsNothingHappens) {
  hand_over_initial_files(app.handle(), {"vorn"}, cwd());
  hand_over_initial_files(app.handle(), {}, cwd());
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(app.events.empty());
}

TEST_F(HandOver, WithoutStateTheEventsStillGo) {
  vorn_test::TestApp bare;  // no AppState placed
  hand_over_initial_files(bare.handle(), {"vorn", "a.md"}, cwd());
  ASSERT_EQ(bare.events.size(), 1u);
  EXPECT_EQ(bare.events[0].second, nlohmann::json(cwd() + "/a.md").dump());
}

TEST_F(HandOver, PayloadIsTheJsonStringOfTheArgument) {
  std::ofstream(dir / "quote\"and\\slash.md") << "x";
  hand_over_initial_files(app.handle(), {"vorn", "quote\"and\\slash.md"}, cwd());
  ASSERT_EQ(app.events.size(), 1u);
  std::string want = "\"";
  want += cwd();
  want += R"(/quote\"and\\slash.md")";
  EXPECT_EQ(app.events[0].second, want);
}

TEST_F(HandOver, OnlyTheFirstReadyEventHandsOver) {
  INITIAL_FILES_SENT = false;
  handle_run_event(app.handle(), shell::RunEvent::ExitRequested);
  EXPECT_FALSE(INITIAL_FILES_SENT);
  handle_run_event(app.handle(), shell::RunEvent::Ready);
  EXPECT_TRUE(INITIAL_FILES_SENT);
  handle_run_event(app.handle(), shell::RunEvent::Ready);
  EXPECT_TRUE(INITIAL_FILES_SENT);
  // The test program is started without Markdown arguments.
  EXPECT_TRUE(pending().empty());
}

TEST(ProcessArgs, ProgramNameFirst) {
  auto args = process_args();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("shell_test"), std::string::npos);
}

}  // namespace
