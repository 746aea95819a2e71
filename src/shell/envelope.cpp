#include "shell/envelope.h"

namespace vorn_lib::shell {

bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Result<Envelope, std::string> parse_envelope(std::string_view text) {
  // Checked before parsing: the parser itself is iterative, but what follows it is not.
  if (nests_deeper_than(text, MAX_ENVELOPE_DEPTH))
    return Err("malformed call: arguments nested deeper than " + std::to_string(MAX_ENVELOPE_DEPTH) + " levels");
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return Err(std::string("malformed call"));
  auto kind = message.find("kind");
  auto name = message.find("name");
  if (kind == message.end() || !kind->is_string() || name == message.end() || !name->is_string())
    return Err(std::string("malformed call"));
  Envelope envelope;
  envelope.kind = std::move(kind->get_ref<std::string&>());
  envelope.name = std::move(name->get_ref<std::string&>());
  auto args = message.find("args");
  // Moved, never copied: a copy of a large argument is a second copy of its text.
  envelope.args = args == message.end() ? nlohmann::json::object() : std::move(*args);
  return envelope;
}

}  // namespace vorn_lib::shell
