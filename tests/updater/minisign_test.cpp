// minisign signatures made by the real minisign tool, verified with libsodium.
#include <gtest/gtest.h>

#include "shell/services/updater/minisign.h"
#include "support.h"

using namespace vorn_lib::shell::updater;
using namespace updater_test;

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

class Minisign : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since each key costs a run of the external tool. The folder
  // comes first because the key files are written into it.
  static void SetUpTestSuite() {
    dir = new TempDir();
    key = new KeyPair(make_key(*dir, "release"));
    other = new KeyPair(make_key(*dir, "other"));
  }
  static void TearDownTestSuite() {
    // The key pairs hold only paths; deleting the folder is what removes the files from disk.
    delete other;
    delete key;
    delete dir;
  }
  static TempDir* dir;
  static KeyPair* key;
  static KeyPair* other;

  // Goes through the base64 form, so the tests that use this helper depend on that way of reading
  // a key as well. It uses EXPECT because ASSERT needs a function that returns void.
  PublicKey public_key(const KeyPair& pair) {
    auto parsed = parse_public_key(base64(pair.public_text()));
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    return parsed.value();
  }
  // A package file of some size with its signature text.
  std::pair<std::string, std::string> signed_package(const KeyPair& pair, bool legacy, const std::string& name) {
    std::string content;
    for (int i = 0; i < 5000; ++i) content += "line " + std::to_string(i) + "\n";
    // The folder is shared by the suite, so callers pass different names to keep their files and
    // signatures apart.
    write_file(*dir / name, content);
    return {content, sign(pair, *dir / name, legacy)};
  }
};
TempDir* Minisign::dir = nullptr;
KeyPair* Minisign::key = nullptr;
KeyPair* Minisign::other = nullptr;

TEST(MinisignKeyId, IsWrittenAsTheKeyFileWritesIt) {
  // Little-endian bytes, shown as the number in hex without leading zeros.
  EXPECT_EQ(key_id_text({0xE5, 0xF0, 0x32, 0x04, 0x43, 0x94, 0x6E, 0x0B}), "B6E94430432F0E5");
  EXPECT_EQ(key_id_text({0x1C, 0xE9, 0x3F, 0x94, 0x93, 0xA5, 0x7E, 0xE2}), "E27EA593943FE91C");
  // An id of zeros keeps one digit instead of becoming empty text.
  EXPECT_EQ(key_id_text({}), "0");
}

TEST_F(Minisign, KeyFileAndItsBase64FormNameTheSameKey) {
  auto from_text = parse_public_key(key->public_text());
  auto from_base64 = parse_public_key(base64(key->public_text()));
  ASSERT_TRUE(from_text && from_base64);
  EXPECT_EQ(from_text->key, from_base64->key);
  EXPECT_EQ(from_text->key_id, from_base64->key_id);
  // The comment line of the key file names the same id.
  EXPECT_NE(key->public_text().find(key_id_text(from_text->key_id)), std::string::npos);
  // The id is written without leading zeros, so the file is a character or two shorter then.
  EXPECT_LE(base64(key->public_text()).size(), 152u);
  // Base64 writes 4 characters for every started group of 3 bytes, so the length moves in steps of
  // 4: 109 to 111 bytes give 148, 112 to 114 give 152.
  EXPECT_GE(base64(key->public_text()).size(), 148u);
}

TEST_F(Minisign, AcceptsBothSignatureKindsOfTheRightFile) {
  for (bool legacy : {false, true}) {
    auto [content, signature_text] = signed_package(*key, legacy, legacy ? "legacy.bin" : "hashed.bin");
    auto signature = parse_signature(signature_text);
    ASSERT_TRUE(signature) << signature.error();
    // A legacy signature covers the file's own bytes, the other kind covers a hash of them, and
    // the parser has to tell which one it read.
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(signature->trusted_comment, "vorn test release");
    auto verified = verify(public_key(*key), *signature, bytes_of(content));
    EXPECT_TRUE(verified) << (verified ? "" : verified.error());
  }
}

TEST_F(Minisign, RefusesTamperedTruncatedAndForeignPackages) {
  for (bool legacy : {false, true}) {
    auto [content, signature_text] = signed_package(*key, legacy, legacy ? "l.bin" : "h.bin");
    auto signature = parse_signature(signature_text).value();
    std::string tampered = content;
    // Flips one bit in the middle, so the length stays the same and only the content differs.
    tampered[tampered.size() / 2] ^= 1;
    std::string truncated = content.substr(0, content.size() - 1);
    // The empty string stands for a package of which nothing arrived.
    for (const std::string& wrong : {tampered, truncated, std::string()}) {
      auto result = verify(public_key(*key), signature, bytes_of(wrong));
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "the package's signature does not verify");
    }
    // The package is intact here, but the other key has an id of its own, so the error names the
    // key mismatch instead of a failed check.
    auto foreign = verify(public_key(*other), signature, bytes_of(content));
    ASSERT_FALSE(foreign);
    EXPECT_NE(foreign.error().find("signed with another key"), std::string::npos) << foreign.error();
  }
}

TEST_F(Minisign, RefusesAChangedTrustedComment) {
  auto [content, signature_text] = signed_package(*key, false, "c.bin");
  auto at = signature_text.find("trusted comment: vorn");
  ASSERT_NE(at, std::string::npos);
  // The old and new texts are both 21 characters and differ only in one capital letter. The text
  // still parses, so the refusal has to come from verify.
  signature_text.replace(at, 21, "trusted comment: Vorn");
  auto signature = parse_signature(signature_text);
  ASSERT_TRUE(signature);
  auto result = verify(public_key(*key), *signature, bytes_of(content));
  ASSERT_FALSE(result);
  // The package's own signature still matches its content; the comment is covered by the second,
  // global signature, which is why the error is a different one.
  EXPECT_EQ(result.error(), "the signature's trusted comment does not verify");
}

TEST_F(Minisign, SameKeyIdButAnotherKeyDoesNotVerify) {
  auto [content, signature_text] = signed_package(*key, false, "id.bin");
  auto signature = parse_signature(signature_text).value();
  PublicKey impostor = public_key(*other);
  // With the id copied over, the key mismatch check passes and the signature itself has to fail
  // against the wrong key.
  impostor.key_id = public_key(*key).key_id;
  auto result = verify(impostor, signature, bytes_of(content));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the package's signature does not verify");
}

TEST_F(Minisign, RefusesMalformedSignaturesAndKeys) {
  auto [content, good] = signed_package(*key, false, "m.bin");
  // Splits a good signature into its four lines so that each can be replaced alone; getline drops
  // the line ends and adds no empty fifth line.
  auto lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(good);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }();
  ASSERT_EQ(lines.size(), 4u);
  // Apart from the empty text, each entry spoils one part of a good signature. The last uses 74
  // bytes, the decoded length of a real signature line (2 for the algorithm, 8 for the key id, 64
  // for the signature), so its length cannot be the reason for refusal.
  const std::string malformed[] = {
      "",
      lines[0] + "\n" + lines[1] + "\n",                                             // no trusted comment
      "comment\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n",             // no untrusted comment
      lines[0] + "\nnot base64!\n" + lines[2] + "\n" + lines[3] + "\n",              // signature line
      lines[0] + "\n" + lines[1].substr(0, 40) + "\n" + lines[2] + "\n" + lines[3],  // short signature
      lines[0] + "\n" + lines[1] + "\n" + "comment: x\n" + lines[3] + "\n",          // trusted comment prefix
      lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\nAAAA\n",                     // global signature
      lines[0] + "\n" + base64(std::string(74, 'x')) + "\n" + lines[2] + "\n" + lines[3] + "\n",  // algorithm
  };
  for (const auto& text : malformed) EXPECT_FALSE(parse_signature(text)) << text;
  // Windows line ends are read like Unix ones.
  std::string crlf;
  for (const auto& line : lines) crlf += line + "\r\n";
  ASSERT_TRUE(parse_signature(crlf));
  // Verifying as well as parsing shows that no carriage return stays in the trusted comment, where
  // it would break the global signature.
  EXPECT_TRUE(verify(public_key(*key), parse_signature(crlf).value(), bytes_of(content)));

  // The last two have a comment line but no usable key: one has no second line, the other's AAAA
  // decodes to just 3 bytes.
  for (const char* key_text : {"", "bm90IGEga2V5", "untrusted comment: x\n", "untrusted comment: x\nAAAA\n"})
    EXPECT_FALSE(parse_public_key(key_text)) << key_text;
}

}  // namespace
