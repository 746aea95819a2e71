#pragma once
// One call of the page as it crosses the bridge: a JSON text {"kind", "name", "args"}.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.h"

namespace vorn_lib::shell {

// Commands take strings and flat objects; a deeper message is an attack on the shell, whose
// JSON handling copies and prints values recursively (a million levels overflow the main
// thread's stack). The limit counts every array and object, the envelope's own included.
inline constexpr std::size_t MAX_ENVELOPE_DEPTH = 64;

struct Envelope {
  std::string kind;   // "command" or "platform"
  std::string name;
  nlohmann::json args;  // an object when the page sent none
};

// The error is the refusal text for the page.
Result<Envelope, std::string> parse_envelope(std::string_view text);

// Whether arrays and objects in the JSON text nest deeper than limit (strings are skipped).
bool nests_deeper_than(std::string_view json_text, std::size_t limit);

}  // namespace vorn_lib::shell
