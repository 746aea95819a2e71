#pragma once
// minisign public keys and signatures, and their verification with libsodium.
//
// A public key file is an "untrusted comment:" line and a Base64 line of "Ed", the 8-byte key id
// and the 32-byte Ed25519 key. The settings carry the Base64 text of that whole file.
// A signature file is an "untrusted comment:" line; a Base64 line of the algorithm ("Ed": the
// file itself is signed, "ED": its BLAKE2b-512 hash is), the key id and the 64-byte signature;
// a "trusted comment:" line; and a Base64 line of the global signature over the signature
// bytes followed by the trusted comment, which binds the comment to the file's signature.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.h"
#include "shell/app_handle.h"

namespace vorn_lib::shell::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signed message is the BLAKE2b-512 hash of the file
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

// From the text of a public key file, or from the Base64 text of such a file (the settings' form).
Result<PublicKey, std::string> parse_public_key(std::string_view text);

// From the text of a signature file.
Result<Signature, std::string> parse_signature(std::string_view text);

// Verifies the file's bytes, then the trusted comment. The error says what did not match.
Result<Unit, std::string> verify(const PublicKey& key, const Signature& signature,
                                 std::span<const std::uint8_t> message);

}  // namespace vorn_lib::shell::updater
