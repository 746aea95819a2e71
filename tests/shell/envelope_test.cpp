// The page's calls as they cross the bridge: read without deep recursion, arguments moved out.
#include <gtest/gtest.h>

#include <string>

#include "shell/envelope.h"

using namespace vorn_lib::shell;

namespace {

// Call texts go through parse_envelope, which either returns the kind, name and arguments or
// refuses with a message. This helper makes arguments of a chosen bracket depth, so the nesting
// limit can be tested just below, at and far beyond its edge.
std::string nested_args(std::size_t depth) {
  return R"({"kind":"command","name":"read_file_content","args":)" + std::string(depth, '[') +
         std::string(depth, ']') + "}";
}

TEST(Envelope, ReadsKindNameAndArguments) {
  auto e = parse_envelope(R"({"kind":"command","name":"parse_markdown","args":{"path":"/a.md","x":[1,{"y":2}]}})");
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->kind, "command");
  EXPECT_EQ(e->name, "parse_markdown");
  EXPECT_EQ(e->args["path"], "/a.md");
  auto none = parse_envelope(R"({"kind":"platform","name":"app.version"})");
  ASSERT_TRUE(none.ok());
  // Arguments left out become an empty object, not null, so later key lookups need no special
  // case.
  EXPECT_TRUE(none->args.is_object() && none->args.empty());
}

TEST(Envelope, MalformedCallsAreRefused) {
  // The cases cover text that is not JSON, JSON that is no object, missing or wrongly typed fields
  // and invalid UTF-8. All share one message.
  for (const char* text : {"", "null", "[]", "{", R"({"name":"x"})", R"({"kind":1,"name":"x"})",
                           R"({"kind":"command","name":null})", "\xff\xfe"}) {
    auto e = parse_envelope(text);
    ASSERT_FALSE(e.ok()) << text;
    EXPECT_EQ(e.error(), "malformed call") << text;
  }
}

TEST(Envelope, DeepNestingIsRefusedWithoutRecursion) {
  // The limit counts the envelope's own object: args may nest one level less.
  EXPECT_TRUE(parse_envelope(nested_args(MAX_ENVELOPE_DEPTH - 1)).ok());
  // With a limit of 64, 63 brackets plus the envelope's object make 64 and pass, while 64 make 65
  // and fail. The million-deep case would exhaust the stack of a recursive reader.
  for (std::size_t depth : {MAX_ENVELOPE_DEPTH, std::size_t{100000}, std::size_t{1000000}}) {
    auto e = parse_envelope(nested_args(depth));
    ASSERT_FALSE(e.ok()) << depth;
    EXPECT_EQ(e.error(), "malformed call: arguments nested deeper than 64 levels");
  }
  // Unbalanced openings are just as deep.
  EXPECT_FALSE(parse_envelope("{\"args\":" + std::string(1000000, '{')).ok());
}

TEST(Envelope, BracketsInsideStringsDoNotCount) {
  const std::string brackets(5000, '[');
  auto e = parse_envelope(R"({"kind":"command","name":"parse_markdown_content","args":{"content":")" + brackets +
                          R"(\"]]]\\"}})");
  // After the 5000 brackets the string holds an escaped quote and an escaped backslash, so the
  // scanner must neither end it at the first nor run past its real end.
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->args["content"], brackets + "\"]]]\\");
  // Outside the strings the depth is 1 + 2 = 3, which is not deeper than 3.
  EXPECT_FALSE(nests_deeper_than(R"(["\"[[[[", "\\", [[]]])", 3));
  // Here it is 1 + 3 = 4. Taking the second backslash as an escape for the closing quote would
  // hide these brackets inside the string.
  EXPECT_TRUE(nests_deeper_than(R"(["\\", [[[]]]])", 3));
}

}  // namespace
