// Front matter: splitting the block off the text and reading its YAML.
#include <gtest/gtest.h>

#include "helpers.h"
#include "markdown/frontmatter.h"

using namespace vorn_lib::markdown;
using frontmatter::extract_frontmatter;

namespace {

// A front matter as one line: title|description|author|date|tags, with "-" for absent.
std::string show(const std::optional<ast::Frontmatter>& fm) {
  // A missing front matter and one with no fields stay apart: an empty optional gives "none",
  // while a present value with nothing set gives "-|-|-|-|-".
  if (!fm) return "none";
  // Only an absent value becomes "-". A present but empty string adds nothing between its bars, so
  // author: '' shows as "||" where a null author shows as "|-|".
  auto s = [](const std::optional<std::string>& v) { return v ? *v : std::string("-"); };
  std::string tags = "-";
  // An absent list stays "-" and an empty one becomes "[]". Items are joined as they are, so an
  // empty item leaves two commas side by side, as in [~,null,,x].
  if (fm->tags) {
    tags = "[";
    for (std::size_t i = 0; i < fm->tags->size(); ++i) tags += (i ? "," : "") + (*fm->tags)[i];
    tags += "]";
  }
  return s(fm->title) + "|" + s(fm->description) + "|" + s(fm->author) + "|" + s(fm->date) + "|" + tags;
}

// The frontmatter member holds the line that show() makes, and body holds the exact text expected
// after the split, line endings included.
struct SplitCase {
  const char* name;
  const char* text;
  const char* frontmatter;
  const char* body;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// struct. It makes a failing case print its text with escapes instead of the raw bytes of four
// pointers.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, TextIntoFrontMatterAndBody) {
  // Both halves are checked together because they depend on each other: when the block is refused,
  // its dashes and lines must come back in the body.
  auto [fm, body] = extract_frontmatter(GetParam().text);
  EXPECT_EQ(show(fm), GetParam().frontmatter);
  EXPECT_EQ(body, GetParam().body);
}

// The block ends at the first line that begins with three dashes, whatever YAML is open there. In
// FourDashClose the fourth dash is left over and starts the body, giving "-\nbody". In
// ScalarClosedEarlyFails the block is cut down to an unclosed quote, which is bad YAML, so the
// whole text comes back as body.
const SplitCase SPLIT_CASES[] = {
    {"TitleAndTags", "---\ntitle: Hello\ntags: [a, b]\n---\n\n# Doc", "Hello|-|-|-|[a,b]", "# Doc"},
    {"AllFields", "---\ntitle: T\ndescription: D\nauthor: A\ndate: 2024-01-05\ntags:\n  - x\n---\nbody",
     "T|D|A|2024-01-05|[x]", "body"},
    {"NoFrontMatter", "# Doc", "none", "# Doc"},
    {"LeadingWhiteSpaceSkipped", "\n\n  ---\ntitle: x\n---\nb", "x|-|-|-|-", "b"},
    {"UnicodeWhiteSpaceSkipped", "\u00a0\u3000---\ntitle: x\n---\nb", "x|-|-|-|-", "b"},
    {"ByteOrderMarkIsNotWhiteSpace", "\ufeff---\ntitle: x\n---\nb", "none", "\ufeff---\ntitle: x\n---\nb"},
    {"IndentedBodyLosesItsIndent", "    code", "none", "code"},
    {"EmptyBlock", "---\n---\ntext", "-|-|-|-|-", "text"},
    {"CommentOnlyBlock", "---\n# just a comment\n---\ntext", "-|-|-|-|-", "text"},
    {"FourDashClose", "---\ntitle: x\n----\nbody", "x|-|-|-|-", "-\nbody"},
    {"CloseWithWord", "---\ntitle: x\n--- end", "x|-|-|-|-", "end"},
    {"NoClosingLine", "---\ntitle: x\n", "none", "---\ntitle: x\n"},
    {"ExactlyThreeDashes", "---", "none", "---"},
    {"ThematicBreakAndProse", "---\nSome prose here.\n---\nmore", "none", "---\nSome prose here.\n---\nmore"},
    {"ProseThatReadsAsMapping", "---\nNote: read this\n---\nmore", "-|-|-|-|-", "more"},
    {"OpeningLineText", "--- title: x\n---\nb", "x|-|-|-|-", "b"},
    {"ScalarClosedEarlyFails", "---\ntitle: \"a\n---\nb\"\n---\nx", "none", "---\ntitle: \"a\n---\nb\"\n---\nx"},
    {"CrLf", "---\r\ntitle: Hello\r\ntags: [a]\r\n---\r\n\r\nbody\r\n", "Hello|-|-|-|[a]", "body\r\n"},
};

// The last argument names each test after its case, so the names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Frontmatter, Split, ::testing::ValuesIn(SPLIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Here block is the YAML alone, without the dash lines around it.
struct YamlCase {
  const char* name;
  const char* block;
  const char* frontmatter;
};

void PrintTo(const YamlCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.block)); }

class Yaml : public ::testing::TestWithParam<YamlCase> {};

// Calls the YAML reader directly, so a failure here points at reading the fields and not at
// finding the block. "none" means the whole block was refused.
TEST_P(Yaml, Block) { EXPECT_EQ(show(frontmatter::read_frontmatter_block(GetParam().block)), GetParam().frontmatter); }

// Scalars keep their written form: 1.50 does not become 1.5, nor yes true. Only plain ~, null,
// Null, NULL and an empty value count as null for a field, while quoted ones and items inside tags
// are text. One wrong shape in a known field refuses the whole block, so a good title beside it is
// lost too; unknown keys may hold anything, even duplicates.
const YamlCase YAML_CASES[] = {
    {"DateKeepsItsText", "date: 2024-01-05", "-|-|-|2024-01-05|-"},
    {"NumberKeepsItsText", "title: 42\nauthor: 1.50", "42|-|1.50|-|-"},
    {"BooleanKeepsItsText", "title: yes\nauthor: True", "yes|-|True|-|-"},
    {"PlainNulls", "title: ~\ndescription: null\nauthor: Null\ndate: NULL", "-|-|-|-|-"},
    {"EmptyValueIsNull", "title:\nauthor: x", "-|-|x|-|-"},
    {"QuotedNullsAreText", "title: '~'\ndescription: \"null\"\nauthor: ''", "~|null||-|-"},
    {"NullLikeButNotNull", "title: nULL\nauthor: none", "nULL|-|none|-|-"},
    {"TagsWithNullsAreTexts", "tags: [~, null, '', x]", "-|-|-|-|[~,null,,x]"},
    {"TagsEmptyValueIsNull", "tags:", "-|-|-|-|-"},
    {"TagsEmptyList", "tags: []", "-|-|-|-|[]"},
    {"TagsSingleScalarFails", "tags: solo", "none"},
    {"TagsMappingFails", "tags: {a: b}", "none"},
    {"TagsNestedListFails", "tags: [[a]]", "none"},
    {"TitleListFails", "title: [a]", "none"},
    {"TitleMappingFails", "title: {a: b}", "none"},
    {"DuplicateKnownKeyFails", "title: a\ntitle: b", "none"},
    {"DuplicateUnknownKeyIsIgnored", "layout: a\nlayout: b\ntitle: t", "t|-|-|-|-"},
    {"UnknownKeysSkipped", "layout: post\nextra: {deep: [1, {x: y}]}\ntitle: t", "t|-|-|-|-"},
    {"KeysAreCaseSensitive", "Title: x\nTITLE: y", "-|-|-|-|-"},
    {"QuotedKeyMatches", "\"title\": x", "x|-|-|-|-"},
    {"ComplexKeyFails", "? [a]\n: b", "none"},
    {"AliasToScalar", "a: &n Ada\nauthor: *n", "-|-|Ada|-|-"},
    {"AliasToList", "x: &t [a, b]\ntags: *t", "-|-|-|-|[a,b]"},
    {"AliasToNullIsNull", "x: &n ~\ntitle: *n", "-|-|-|-|-"},
    {"AliasAsKey", "k: &k title\n*k : t", "t|-|-|-|-"},
    {"AliasToMappingFails", "x: &m {a: b}\ntitle: *m", "none"},
    {"UndefinedAliasFails", "title: *nowhere", "none"},
    {"SyntaxErrorFails", "title: [unclosed", "none"},
    {"BadIndentFails", "title: a\n  b: c", "none"},
    {"ScalarDocumentFails", "just text", "none"},
    {"SequenceDocumentFails", "- a\n- b", "none"},
    {"EmptyPlainScalarDocument", "", "-|-|-|-|-"},
    {"QuotedEmptyScalarDocumentFails", "''", "none"},
    {"MultipleDocumentsFail", "title: a\n...\n---\ntitle: b", "none"},
    {"BlockScalar", "description: |\n  line one\n  line two", "-|line one\nline two|-|-|-"},
    {"MultiLinePlain", "title: a\n  b", "a b|-|-|-|-"},
    {"CustomTagKeepsText", "title: !custom x", "x|-|-|-|-"},
    {"InvalidUtf8Fails", "title: \xff", "none"},
};

INSTANTIATE_TEST_SUITE_P(Frontmatter, Yaml, ::testing::ValuesIn(YAML_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Aliases are references: a block whose aliases would expand to gigabytes fails quickly instead.
TEST(Frontmatter, AliasBombFails) {
  // One 50,000-byte string is referred to 100,000 times, so copying it for each tag would need
  // 5,000,000,000 bytes. The block itself is only some 350 KB.
  std::string block = "a: &a \"" + std::string(50000, 'x') + "\"\ntags: [";
  for (int i = 0; i < 100000; ++i) block += i ? ",*a" : "*a";
  block += "]\n";
  EXPECT_EQ(show(frontmatter::read_frontmatter_block(block)), "none");
  // Each letter from b to z lists the one before it ten times: a holds 10 items, b stands for 100
  // and z for 10 to the power of 26. No known field uses them, so the block must be accepted
  // without expanding anything.
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'z'; ++c) {
    laughs += std::string(1, c) + ": &" + c + " [";
    // Subtracting from a char gives an int, so the cast is needed to append the previous letter.
    for (int k = 0; k < 10; ++k) laughs += std::string(k ? ", *" : "*") + static_cast<char>(c - 1);
    laughs += "]\n";
  }
  laughs += "title: ok\n";
  EXPECT_EQ(show(frontmatter::read_frontmatter_block(laughs)), "ok|-|-|-|-");
}

// The YAML scanner's work grows with the square of the flow nesting: deep nesting fails the block.
TEST(Frontmatter, DeepNestingFails) {
  // The brackets balance, so this is valid YAML and only its depth can refuse it.
  std::string deep = "x: " + std::string(200000, '[') + std::string(200000, ']') + "\ntitle: t";
  EXPECT_EQ(show(frontmatter::read_frontmatter_block(deep)), "none");
  // The same shape at 20 levels must still pass, which shows that the limit does not refuse
  // ordinary nesting.
  std::string shallow = "x: " + std::string(20, '[') + std::string(20, ']') + "\ntitle: t";
  EXPECT_EQ(show(frontmatter::read_frontmatter_block(shallow)), "t|-|-|-|-");
}

TEST(Frontmatter, FailedBlockStaysInTheDocument) {
  // A single scalar is not a valid tags value, so the reader refuses the block although its dash
  // lines are in order.
  auto doc = vorn_test::parse_ok("---\ntags: solo\n---\n# Doc");
  EXPECT_FALSE(doc.frontmatter.has_value());
  // The dashes, the block and the closing line are Markdown now: a thematic break, then a setext heading.
  EXPECT_EQ(vorn_test::sketch(doc.content), R"(Hr H2#tags-solo["tags: solo"] H1#doc["Doc"])");
}

TEST(Frontmatter, WordsOfTheBlockAreNotCounted) {
  // The title's five words would raise the count if the block were still in the counted text.
  auto doc = vorn_test::parse_ok("---\ntitle: many words in the title\n---\none two");
  EXPECT_EQ(doc.stats.word_count, 2u);
}

}  // namespace
