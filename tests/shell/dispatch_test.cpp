// The command handler: names, argument rules and their error texts, and the answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib.h"
#include "state.h"
#include "test_app.h"

namespace fs = std::filesystem;
using namespace vorn_test;
using json = nlohmann::json;

namespace {

// Calls enter through dispatch_command as a command name with JSON arguments, and the tests
// compare the answer: whether the name was handled, whether it succeeded, and its text, which is
// JSON on success and a plain message on failure. TestApp stands in for the desktop, recording
// dialog and opener calls and counting spawned work, so a test can also show that nothing ran. The
// last tests check the registry that describes the same commands.
Answer dispatch(TestApp& app, const std::string& command, json args) {
  return call(app, vorn_lib::dispatch_command, command, std::move(args));
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.handle().manage(std::make_shared<vorn_lib::state::AppState>());
    // The process id keeps test processes running side by side out of each other's folder. Within
    // one process the tests run in turn and TearDown empties the place.
    dir = fs::temp_directory_path() / ("vorn-dispatch-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    doc = (dir / "doc.md").string();
    std::ofstream(doc) << "# Title\n\nSome *text*.\n";
  }
  void TearDown() override { fs::remove_all(dir); }
  TestApp app;
  fs::path dir;
  std::string doc;
};

TEST_F(DispatchTest, UnknownNamesAreNotHandledAndNothingRuns) {
  // Names must match exactly: other case, camel case, a trailing space and the empty name all
  // miss. A miss is reported through handled, not as an error answer.
  for (const char* name : {"Open_File", "OPEN_FILE", "openFile", "open_file ", "", "plugin:fs|read"}) {
    EXPECT_FALSE(dispatch(app, name, json::object()).handled) << name;
  }
  EXPECT_TRUE(app.dialogs->calls.empty());
  EXPECT_EQ(app.spawned, 0u);
}

TEST_F(DispatchTest, AllTenCommandsAreHandled) {
  ASSERT_EQ(vorn_lib::command_names().size(), 10u);
  for (auto name : vorn_lib::command_names()) {
    // With empty arguments every command is handled: answered or rejected, never "not found".
    Answer a = dispatch(app, std::string(name), json::object());
    EXPECT_TRUE(a.handled) << name;
  }
}

// error holds the complete text, since the page receives it word for word.
struct ArgCase {
  const char* command;
  json args;
  std::string error;
};

TEST_F(DispatchTest, ArgumentErrorsNameTheKeyAndTheCommand) {
  // Two forms of message are covered: a missing key and a value of the wrong type. Scalars are
  // quoted with their value, as in integer `5`, while null, sequences and maps are named by type
  // alone. Keys are the camel case ones of the page, so default_name counts as absent.
  const std::vector<ArgCase> cases = {
      {"read_file_content", json::object(),
       "invalid args `path` for command `read_file_content`: command read_file_content missing required key path"},
      {"read_file_content", {{"path", 5}},
       "invalid args `path` for command `read_file_content`: invalid type: integer `5`, expected a string"},
      {"read_file_content", {{"path", nullptr}},
       "invalid args `path` for command `read_file_content`: invalid type: null, expected a string"},
      {"read_file_content", {{"path", json::array({"a"})}},
       "invalid args `path` for command `read_file_content`: invalid type: sequence, expected a string"},
      {"parse_markdown", {{"path", true}},
       "invalid args `path` for command `parse_markdown`: invalid type: boolean `true`, expected a string"},
      {"parse_markdown_content", {{"content", 1.5}},
       "invalid args `content` for command `parse_markdown_content`: invalid type: floating point `1.5`, expected a string"},
      {"open_url", {{"href", "https://example.org"}},
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"export_html", {{"content", "<p>x</p>"}, {"default_name", "x.html"}},
       "invalid args `defaultName` for command `export_html`: command export_html missing required key defaultName"},
      {"export_html", {{"defaultName", "x.html"}},
       "invalid args `content` for command `export_html`: command export_html missing required key content"},
      {"start_watching", {{"path", json::object()}},
       "invalid args `path` for command `start_watching`: invalid type: map, expected a string"},
      {"stop_watching", json::object(),
       "invalid args `path` for command `stop_watching`: command stop_watching missing required key path"},
      {"reveal_file", json::object(),
       "invalid args `path` for command `reveal_file`: command reveal_file missing required key path"},
  };
  for (const auto& c : cases) {
    Answer a = dispatch(app, c.command, c.args);
    ASSERT_TRUE(a.handled) << c.command;
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.text, c.error) << c.command << " " << c.args.dump();
  }
  // The bodies never ran: no dialog opened, nothing was revealed or opened.
  EXPECT_TRUE(app.dialogs->calls.empty());
  EXPECT_TRUE(app.opener->calls.empty());
}

TEST_F(DispatchTest, ExtraKeysAreIgnored) {
  Answer a = dispatch(app, "read_file_content", {{"path", doc}, {"encoding", "latin1"}, {"x", 1}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(json::parse(a.text), "# Title\n\nSome *text*.\n");
}

TEST_F(DispatchTest, ExportTakesTheCamelCaseDefaultNameToTheSaveDialog) {
  // An empty answer plays a user who closes the dialog. That is a success with null, not an error,
  // and the page has to tell it from a saved path.
  app.dialogs->answer = std::nullopt;  // cancelled
  Answer a = dispatch(app, "export_html", {{"content", "<p>x</p>"}, {"defaultName", ""}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  ASSERT_EQ(app.dialogs->calls.size(), 1u);
  // The recorded line gives the filter's name, its extension and, in brackets, the suggested file
  // name, here empty.
  EXPECT_EQ(app.dialogs->calls[0], "save HTML html []");

  std::string target = (dir / "out.html").string();
  app.dialogs->answer = target;
  a = dispatch(app, "export_html", {{"content", "<p>ünï</p>"}, {"defaultName", "My Doc.html"}});
  ASSERT_TRUE(a.ok) << a.text;
  // After a save the answer is the path that the dialog returned, not the suggested name.
  EXPECT_EQ(json::parse(a.text), target);
  EXPECT_EQ(app.dialogs->calls[1], "save HTML html [My Doc.html]");
  std::ifstream in(target);
  // The file is compared byte for byte, so the non-ASCII letters must arrive as the same UTF-8.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<p>ünï</p>");
}

TEST_F(DispatchTest, OpenFileAsksForMarkdownAndAnswersNullWhenCancelled) {
  // No answer has been set on the dialog yet, which counts as cancelled.
  Answer a = dispatch(app, "open_file", {{"ignored", 1}});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
  app.dialogs->answer = doc;
  a = dispatch(app, "open_file", json::object());
  EXPECT_EQ(json::parse(a.text), doc);
  EXPECT_EQ(app.dialogs->calls, (std::vector<std::string>{"open Markdown md,markdown,mdx", "open Markdown md,markdown,mdx"}));
}

TEST_F(DispatchTest, OpenUrlPassesTheUrlThroughAndPrefixesOpenerErrors) {
  const std::string url = "https://example.org/a b?q=1#frag";
  Answer a = dispatch(app, "open_url", {{"url", url}});
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
  // The space, query and fragment arrive unchanged; nothing is escaped or normalised on the way.
  EXPECT_EQ(app.opener->calls.at(0), "url " + url);
  app.opener->failure = "no handler";
  a = dispatch(app, "open_url", {{"url", "tel:+4912345"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed to open URL: no handler");
  // The opener is still set to fail with "no handler", so the different text shows that the scheme
  // was refused before the opener was reached. The count below stays at 2: the https and tel
  // calls.
  a = dispatch(app, "open_url", {{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed to open URL: only http, https, mailto and tel addresses can be opened");
  EXPECT_EQ(app.opener->calls.size(), 2u);
}

TEST_F(DispatchTest, GetPendingFilesRunsOnTheCallingThreadAndDrainsOnce) {
  auto& state = app.handle().state<vorn_lib::state::AppState>();
  // The repeated name is deliberate: order and duplicates are kept, and the second call finds the
  // list empty.
  state.pending_files->paths = {"a.md", "c.markdown", "a.md"};
  std::size_t spawned_before = app.spawned;
  Answer a = dispatch(app, "get_pending_files", {{"unused", "x"}});
  // The answer is there before dispatch returns and the spawn count has not moved, so the command
  // ran on the calling thread and not on a worker.
  EXPECT_TRUE(a.answered_before_return);
  EXPECT_EQ(app.spawned, spawned_before);
  EXPECT_EQ(json::parse(a.text), json({"a.md", "c.markdown", "a.md"}));
  a = dispatch(app, "get_pending_files", json::object());
  EXPECT_EQ(a.text, "[]");
}

TEST_F(DispatchTest, ParseCommandsAnswerTheDocumentJson) {
  Answer a = dispatch(app, "parse_markdown", {{"path", doc}});
  ASSERT_TRUE(a.ok) << a.text;
  json d = json::parse(a.text);
  ASSERT_TRUE(d.is_object());
  std::vector<std::string> keys;
  for (auto& [k, v] : d.items()) keys.push_back(k);
  // rfind with position 0 is a test for a prefix. It looks at the raw text because the parsed
  // object sorts its keys and no longer shows the order in which they were written.
  EXPECT_EQ(a.text.rfind("{\"frontmatter\":", 0), 0u);
  EXPECT_EQ(d["toc"][0]["text"], "Title");

  // Empty content is a valid document and still answers with the full object.
  Answer b = dispatch(app, "parse_markdown_content", {{"content", ""}});
  ASSERT_TRUE(b.ok) << b.text;
  EXPECT_EQ(b.text.rfind("{\"frontmatter\":", 0), 0u);

  Answer missing = dispatch(app, "parse_markdown", {{"path", (dir / "nope.md").string()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text, "Failed to read file: No such file or directory (os error 2)");
}

TEST_F(DispatchTest, ConcurrentCallsEachGetTheirOwnAnswer) {
  std::vector<std::future<Answer>> calls;
  for (int i = 0; i < 16; ++i) {
    calls.push_back(std::async(std::launch::async, [this, i] {
      // Each call carries its own number in the heading, so an answer delivered to the wrong
      // caller shows up as a different title.
      return dispatch(app, "parse_markdown_content", {{"content", "# Heading " + std::to_string(i) + "\n"}});
    }));
  }
  for (int i = 0; i < 16; ++i) {
    Answer a = calls[i].get();
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(json::parse(a.text)["toc"][0]["text"], "Heading " + std::to_string(i));
  }
}

TEST_F(DispatchTest, WatchCommandsAreRoutedWithTheirErrors) {
  // Starting needs an existing file, but stopping a path that was never watched succeeds, so the
  // page can stop without keeping track.
  Answer a = dispatch(app, "start_watching", {{"path", "nowhere/x.md"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "File does not exist: nowhere/x.md");
  a = dispatch(app, "stop_watching", {{"path", "nowhere/x.md"}});
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
}

TEST(CommandRegistry, DescribesTheTenCommandsInOrder) {
  auto registry = vorn_lib::collect_commands();
  std::vector<std::string_view> names;
  for (auto& c : registry.commands) names.push_back(c.name);
  // The registry and command_names must list the same names in the same order. The fixed positions
  // 4, 5 and 6 used below depend on it.
  EXPECT_EQ(names, vorn_lib::command_names());
  for (auto& c : registry.commands) {
    // get_pending_files is the exception in each of these checks: it is synchronous, has no error
    // type and carries a doc text.
    EXPECT_EQ(c.asynchronous, c.name != "get_pending_files") << c.name;
    EXPECT_EQ(c.error.has_value(), c.name != "get_pending_files") << c.name;
    EXPECT_FALSE(c.deprecation) << c.name;
    EXPECT_EQ(c.doc.empty(), c.name != "get_pending_files") << c.name;
  }
  const auto& pending = registry.commands[5];
  // Only the first line is compared; the leading space belongs to the stored text.
  EXPECT_EQ(pending.doc.substr(0, pending.doc.find('\n')),
            " Returns and clears any files that were queued before the frontend was ready.");
  const auto& exported = registry.commands[4];
  ASSERT_EQ(exported.arguments.size(), 2u);
  // The registry keeps the snake case name, and camel_case derives the key that the page must
  // send, the same defaultName that the argument errors mention.
  EXPECT_EQ(exported.arguments[1].name, "default_name");
  EXPECT_EQ(vorn_lib::camel_case(exported.arguments[1].name), "defaultName");
  const auto& parse = registry.commands[6];
  EXPECT_EQ(parse.result.kind, vorn_lib::CommandType::Kind::Reference);
  EXPECT_EQ(parse.result.reference, "MarkdownDocument");
  EXPECT_TRUE(registry.types.count("MarkdownDocument"));
  EXPECT_TRUE(registry.types.count("AstNode"));  // described through MarkdownDocument
}

TEST(CommandRegistry, CamelCase) {
  EXPECT_EQ(vorn_lib::camel_case("path"), "path");
  EXPECT_EQ(vorn_lib::camel_case("default_name"), "defaultName");
  // Each underscore is dropped and the letter after it raised, so one-letter parts give adjacent
  // capitals.
  EXPECT_EQ(vorn_lib::camel_case("a_b_c"), "aBC");
}

}  // namespace
