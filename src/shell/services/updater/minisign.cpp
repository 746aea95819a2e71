/*
 * Reads minisign keys and signatures and checks a message against them with libsodium. The two
 * parsers turn text into fixed-size fields and reject wrong lengths or markers, so verify works on
 * complete values. verify then compares key ids, checks the signature over the message or its
 * hash, and last checks the second signature that binds the trusted comment to the first. A parsed
 * trusted comment is therefore unproven until verify has succeeded.
 */
#include "shell/services/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace vorn_lib::shell::updater {

namespace {

constexpr std::string_view UNTRUSTED = "untrusted comment:";
// The trailing space belongs to the prefix: what follows it is exactly the text the second
// signature covers, so a stray space would break the check.
constexpr std::string_view TRUSTED = "trusted comment: ";

bool init_sodium() {
  // Runs once, even with several threads calling. sodium_init returns 1 when the library was
  // already started, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Room for three bytes per four characters plus a spare group: a 56-character key line gets 45
  // bytes, of which 42 are used.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, and the end pointer must reach the end of the text, so a space or
  // trailing junk makes the whole text invalid.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// Lines without their line ends ("\n" or "\r\n"); a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Steps over the line end. Without one, start passes the text's size and the loop stops, so
    // "a" and "a\n" both give one line.
    start = end + 1;
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

}  // namespace

// An id stored as the bytes 34 12 followed by six zeros is first written as "0000000000001234" and
// returned as "1234".
std::string key_id_text(const KeyId& id) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Stored little-endian; shown as the number.
  for (std::size_t i = id.size(); i-- > 0;) {
    out.push_back(digits[id[i] >> 4]);
    out.push_back(digits[id[i] & 15]);
  }
  // Written as minisign writes it in its key files: without leading zeros.
  std::size_t first = out.find_first_not_of('0');
  // An id of all zeros still gives one digit instead of an empty text.
  return first == std::string::npos ? std::string("0") : out.substr(first);
}

Result<PublicKey, std::string> parse_public_key(std::string_view text) {
  // Declared out here because text, and later the lines, are views into it after the branch has
  // ended.
  std::string decoded_file;
  if (!starts_with(text, UNTRUSTED)) {
    // The settings' form: Base64 of the whole key file.
    auto decoded = base64_decode(text);
    if (!decoded) return Err(std::string("the public key is neither a minisign key file nor its Base64 text"));
    decoded_file.assign(decoded->begin(), decoded->end());
    text = decoded_file;
  }
  auto lines = lines_of(text);
  if (lines.size() < 2 || !starts_with(lines[0], UNTRUSTED))
    return Err(std::string("the public key has no key line after its comment"));
  auto raw = base64_decode(lines[1]);
  // The 42 bytes are a 2-byte algorithm mark, the 8-byte key id and the 32-byte key, which gives
  // the offsets 2 and 10 below.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return Err(std::string("the public key is not a minisign Ed25519 key"));
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<Signature, std::string> parse_signature(std::string_view text) {
  auto lines = lines_of(text);
  // The four lines are the untrusted comment, the signature, the trusted comment and its
  // signature; further lines are ignored.
  if (lines.size() < 4) return Err(std::string("the signature has fewer than four lines"));
  if (!starts_with(lines[0], UNTRUSTED)) return Err(std::string("the signature does not begin with its comment"));
  auto raw = base64_decode(lines[1]);
  // The 74 bytes are the 2-byte algorithm mark, the 8-byte key id and the 64-byte signature.
  if (!raw || raw->size() != 74) return Err(std::string("the signature line is not a minisign signature"));
  Signature sig;
  // The case of the second letter decides what was signed: "Ed" the message itself, "ED" its
  // BLAKE2b hash.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd') sig.prehashed = false;
  else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') sig.prehashed = true;
  else return Err(std::string("the signature uses an unknown algorithm"));
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  if (!starts_with(lines[2], TRUSTED)) return Err(std::string("the signature has no trusted comment"));
  sig.trusted_comment = std::string(lines[2].substr(TRUSTED.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return Err(std::string("the trusted comment's signature is malformed"));
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Result<Unit, std::string> verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> message) {
  if (!init_sodium()) return Err(std::string("the signature library could not start"));
  // Comparing ids first gives a clearer error for a wrong key. The id is only a label; the proof
  // comes from the signature checks below.
  if (sig.key_id != key.key_id)
    return Err("the package was signed with another key (key id " + key_id_text(sig.key_id) + ", expected " +
               key_id_text(key.key_id) + ")");
  int ok;
  if (sig.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    static_assert(crypto_generichash_BYTES_MAX == 64, "minisign prehashes with BLAKE2b-512");
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    // The signature covers the 64 hash bytes here, not the message. The result is 0 when it
    // verifies.
    ok = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    ok = crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.key.data());
  }
  if (ok != 0) return Err(std::string("the package's signature does not verify"));
  // The second signature covers the 64 signature bytes followed by the comment without its prefix.
  // A comment moved over from another signature therefore fails, even though the message itself
  // verifies.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
    return Err(std::string("the signature's trusted comment does not verify"));
  return Unit{};
}

}  // namespace vorn_lib::shell::updater
