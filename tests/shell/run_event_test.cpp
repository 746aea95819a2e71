// Start-up hand-over of the command-line files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

TEST_F(HandOver, KeepsExistingMarkdownArgumentsInOrder) {
  hand_over_initial_files(app.handle(), {"vorn", "a.md", "b.MD", "c.markdown", "missing.md", "notes.txt"});
  EXPECT_EQ(pending(), (std::vector<std::string>{"a.md", "c.markdown"}));
  EXPECT_EQ(opened(), (std::vector<std::string>{"a.md", "c.markdown"}));
}

TEST_F(HandOver, EdgeCases) {
  const std::vector<std::string> args = {
      "prog.md",                                  // the program's own name is never taken
      "README.MD", "notes.Markdown", "x.mdx",     // letter case and suffix matter
      ".md",                                      // exactly ".md" counts
      "docs.md",                                  // a directory passes the existence test
      "notes/a.md",                               // relative, kept as typed
      "./a.md", "a.md", "a.md",                   // not normalised; duplicates kept
      "link.md", "broken.md",                     // links are followed
      (dir / "c.markdown").string(),              // absolute
      "a.md.bak", "", "missing.markdown",
  };
  hand_over_initial_files(app.handle(), args);
  const std::vector<std::string> want = {".md",    "docs.md", "notes/a.md", "./a.md", "a.md",
                                         "a.md",   "link.md", (dir / "c.markdown").string()};
  EXPECT_EQ(pending(), want);
  EXPECT_EQ(opened(), want);
}

TEST_F(HandOver, NoArgumentsNothingHappens) {
  hand_over_initial_files(app.handle(), {"vorn"});
  hand_over_initial_files(app.handle(), {});
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(app.events.empty());
}

TEST_F(HandOver, WithoutStateTheEventsStillGo) {
  vorn_test::TestApp bare;  // no AppState placed
  hand_over_initial_files(bare.handle(), {"vorn", "a.md"});
  ASSERT_EQ(bare.events.size(), 1u);
  EXPECT_EQ(bare.events[0].second, "\"a.md\"");
}

TEST_F(HandOver, PayloadIsTheJsonStringOfTheArgument) {
  std::ofstream(dir / "quote\"and\\slash.md") << "x";
  hand_over_initial_files(app.handle(), {"vorn", "quote\"and\\slash.md"});
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].second, R"("quote\"and\\slash.md")");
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
