#include "commands/markdown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "markdown/ast.h"
#include "markdown/guards.h"
#include "markdown/parser.h"
#include "test_fixtures.h"

namespace commands = vorn_lib::commands::markdown;
namespace parser = vorn_lib::markdown::parser;
namespace ast = vorn_lib::markdown::ast;
using vorn_test::TempDir;

namespace {

std::string expected_body(const std::string& text) {
  auto document = parser::parse(text);
  EXPECT_TRUE(document.ok());
  return ast::document_response_body(std::move(document).value());
}

const std::string kSample =
    "---\ntitle: Notes\ntags: [a, b]\n---\n# Heading\n\nSome *text* with $x^2$.\n\n"
    "| a | b |\n|---|:-:|\n| 1 | 2 |\n";

TEST(ParseMarkdown, AnswersTheDocumentOfTheFile) {
  TempDir dir;
  vorn_test::write_bytes(dir / "doc.md", kSample);
  auto answer = commands::parse_markdown(dir / "doc.md");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), expected_body(kSample));
  auto json = nlohmann::json::parse(answer.value());
  // The order of the keys is part of the form, so compare the text's own order.
  const auto& text = answer.value();
  EXPECT_LT(text.find("\"frontmatter\""), text.find("\"content\""));
  EXPECT_LT(text.find("\"content\""), text.find("\"toc\""));
  EXPECT_LT(text.find("\"toc\""), text.find("\"stats\""));
  EXPECT_EQ(json["frontmatter"]["title"], "Notes");
}

TEST(ParseMarkdown, ReadFailuresNeverReachTheParser) {
  TempDir dir;
  std::filesystem::create_directory(dir / "docs.md");
  vorn_test::write_bytes(dir / "bad.md", "# caf\xE9\n");
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {dir / "missing.md", "Failed to read file: No such file or directory (os error 2)"},
      {dir / "docs.md", "Failed to read file: Is a directory (os error 21)"},
      {dir / "bad.md", "Failed to read file: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto answer = commands::parse_markdown(c.path);
    ASSERT_FALSE(answer.ok()) << c.path;
    EXPECT_EQ(answer.error(), c.error);
  }
}

TEST(ParseMarkdown, EmptyFileIsTheEmptyDocument) {
  TempDir dir;
  vorn_test::write_bytes(dir / "empty.md", "");
  auto answer = commands::parse_markdown(dir / "empty.md");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value(), expected_body(""));
}

// Tasks queued by a Prefetched, run when the test says.
struct HeldTasks {
  std::vector<std::function<void()>> tasks;
  commands::Prefetched::Spawn spawn() {
    return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
  }
  void run() {
    for (auto& t : tasks) t();
    tasks.clear();
  }
};

// One file holding kSample, parses ahead of it, and a pool that runs when told.
class PrefetchedParse : public ::testing::Test {
 protected:
  void SetUp() override { vorn_test::write_bytes(path, kSample); }
  TempDir dir;
  const std::string path = dir / "doc.md";
  commands::Prefetched ahead;
  HeldTasks pool;
};

TEST_F(PrefetchedParse, AnswersOnceWhatTheFileStillHolds) {
  ahead.start(path, pool.spawn());
  ahead.start(path, pool.spawn());  // one parse per path
  ASSERT_EQ(pool.tasks.size(), 1u);
  pool.run();
  auto answer = ahead.take(path);
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok()) << answer->error();
  EXPECT_EQ(answer->value(), expected_body(kSample));
  EXPECT_FALSE(ahead.take(path).has_value()) << "taken once";
  EXPECT_FALSE(ahead.take(dir / "other.md").has_value());
}

TEST_F(PrefetchedParse, AFileChangedOrGoneSinceIsParsedAgain) {
  const std::string changed = path, gone = dir / "gone.md", broken = dir / "broken.md";
  for (const auto& p : {gone, broken}) vorn_test::write_bytes(p, kSample);
  for (const auto& p : {changed, gone}) ahead.start(p, pool.spawn());
  pool.run();
  // Same length, other text: only the bytes tell.
  const std::string edited = std::string(kSample).replace(kSample.find("Heading"), 7, "Heeding");
  vorn_test::write_bytes(changed, edited);
  std::filesystem::remove(gone);
  auto answer = commands::parse_markdown(changed, ahead);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), expected_body(edited));
  auto missing = commands::parse_markdown(gone, ahead);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to read file: No such file or directory (os error 2)");
  // A file that could not be read ahead is read again, and its error is the usual one.
  std::filesystem::remove(broken);
  ahead.start(broken, pool.spawn());
  pool.run();
  vorn_test::write_bytes(broken, "# Back\n");
  auto back = commands::parse_markdown(broken, ahead);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), expected_body("# Back\n"));
}

TEST_F(PrefetchedParse, AParseNotBegunIsCalledOffNotAwaited) {
  ahead.start(path, pool.spawn());
  // The pool has not run it: the command parses itself instead of waiting.
  auto answer = commands::parse_markdown(path, ahead);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value(), expected_body(kSample));
  pool.run();  // finds itself called off
  EXPECT_FALSE(ahead.take(path).has_value());
  // Cleared before it ran: the same.
  ahead.start(path, pool.spawn());
  ahead.clear();
  pool.run();
  EXPECT_FALSE(ahead.take(path).has_value());
}

TEST_F(PrefetchedParse, ATakeWhileTheParseMayRunAnswersTheFile) {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "## Part " + std::to_string(i) + "\n\nSome *text* and `code`.\n\n";
  vorn_test::write_bytes(path, text);
  std::thread worker;
  ahead.start(path, [&](std::function<void()> task) { worker = std::thread(std::move(task)); });
  auto answer = ahead.take(path);
  worker.join();
  // Either it waited for the parse, or it came before the parse began and called it off.
  if (answer.has_value()) {
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value(), expected_body(text));
  }
  EXPECT_EQ(commands::parse_markdown(path, ahead).value(), expected_body(text));
}

TEST(ParseMarkdownContent, AnswersTheDocumentOfTheText) {
  for (const std::string& text : {std::string(), kSample, std::string("\xEF\xBB\xBFplain")}) {
    auto answer = commands::parse_markdown_content(text);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), expected_body(text));
  }
}

TEST(ParseMarkdownContent, ConcurrentCallsEachGetTheirOwnDocument) {
  std::vector<std::string> answers(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto answer = commands::parse_markdown_content("# Title " + std::to_string(i) + "\n");
      answers[i] = answer.ok() ? answer.value() : answer.error();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(answers[i], expected_body("# Title " + std::to_string(i) + "\n"));
}

}  // namespace

namespace {

// The guard's estimate of the text's share in the answer: never above the real answer (or it
// would refuse documents that fit), and close to it where the text dominates, as in documents
// of control characters, so those are refused before they are parsed.
TEST(AnswerEstimate, TracksTheJsonOfTextHeavyDocuments) {
  const std::string controls(20000, '\x01');
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"paragraph of control characters", controls},
      {"headings of control characters", [&] {
         std::string t;
         for (int i = 0; i < 1000; ++i) t += "# " + controls.substr(0, 100) + "\n";
         return t;
       }()},
      {"setext headings", [&] {
         std::string t;
         for (int i = 0; i < 1000; ++i) t += controls.substr(0, 100) + "\n===\n\n";
         return t;
       }()},
      {"quotes and backslashes", std::string(5000, '"') + std::string(5000, '\\')},
      {"plain prose", [] {
         std::string t;
         for (int i = 0; i < 2000; ++i) t += "Some words in a sentence, and more of them.\n\n";
         return t;
       }()},
  };
  for (const auto& c : cases) {
    auto answer = commands::parse_markdown_content(c.text);
    ASSERT_TRUE(answer.ok()) << c.what;
    const std::size_t actual = answer.value().size();
    const std::size_t estimate = vorn_lib::markdown::guards::estimate_answer_bytes(c.text);
    EXPECT_LE(estimate, actual) << c.what;
    if (std::string_view(c.what) != "plain prose") {
      EXPECT_GE(estimate * 10, actual * 8) << c.what;
    }
  }
}

}  // namespace
