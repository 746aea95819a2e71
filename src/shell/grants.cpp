/*
 * Decides whether a platform call may proceed: parse_grants turns the JSON into operation sets and
 * pattern lists, and check_platform_call tests a call against them, using glob_match for window
 * labels and scopes.
 */
#include "shell/grants.h"

#include <nlohmann/json.hpp>

namespace vorn_lib::shell {

// A star spans any run of characters, slashes and the empty run included; it is the only wildcard,
// and the whole text must match.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear in practice, never recursive.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The latest star takes in one more character and matching resumes behind it. With "a*c" and
      // "abcc", the pattern runs out after the first c, so the star widens from "b" to "bc" and
      // the last c matches.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<Grants, std::string> parse_grants(std::string_view json_text) {
  // Unreadable JSON or a missing member throws, and the catch turns that into an error, so no
  // partly filled Grants gets out.
  try {
    auto j = nlohmann::json::parse(json_text);
    Grants g;
    g.window_patterns = j.at("windows").get<std::vector<std::string>>();
    g.local_only = j.at("local").get<bool>();
    for (auto& [service, ops] : j.at("allow").items())
      for (auto& op : ops) g.allowed[service].insert(op.get<std::string>());
    g.fs_scope = j.at("scopes").at("fs").get<std::vector<std::string>>();
    g.opener_scope = j.at("scopes").at("opener").get<std::vector<std::string>>();
    return g;
  } catch (const std::exception& e) {
    return Err(std::string("invalid grants: ") + e.what());
  }
}

// The first failing check names the refusal. Permission comes only from a match, so an empty
// window list or an unlisted service refuses the call.
Result<Unit, std::string> check_platform_call(const Grants& grants, const PlatformCall& call) {
  std::string name = std::string(call.service) + "." + std::string(call.operation);
  bool window_ok = false;
  for (auto& pattern : grants.window_patterns) window_ok = window_ok || glob_match(pattern, call.window_label);
  if (!window_ok) return Err(name + " not allowed on window \"" + std::string(call.window_label) + "\"");
  if (grants.local_only && !call.local_page) return Err(name + " not allowed for a remote page");
  auto service = grants.allowed.find(std::string(call.service));
  if (service == grants.allowed.end() || !service->second.count(std::string(call.operation)))
    return Err(name + " not allowed");

  auto in_scope = [&](const std::vector<std::string>& scope) {
    // A scoped call that names no subject is refused, whatever the patterns say.
    if (!call.subject) return false;
    for (auto& pattern : scope)
      if (glob_match(pattern, *call.subject)) return true;
    return false;
  };
  if (call.service == "fs" && !in_scope(grants.fs_scope))
    return Err(name + " not allowed: path is outside the allowed scope");
  if (call.service == "opener" && call.operation == "open_url" && !in_scope(grants.opener_scope))
    return Err(name + " not allowed: URL is outside the allowed scope");
  return Unit{};
}

}  // namespace vorn_lib::shell
