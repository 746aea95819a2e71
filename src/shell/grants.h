#pragma once
// Which platform operations the page may call. The system's own commands are not gated.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "shell/app_handle.h"

namespace vorn_lib::shell {

struct Grants {
  std::vector<std::string> window_patterns;  // glob patterns of window labels
  bool local_only = true;                    // only pages served from the embedded files
  std::map<std::string, std::set<std::string>> allowed;  // service -> operations
  std::vector<std::string> fs_scope;                     // glob patterns of paths
  std::vector<std::string> opener_scope;                 // glob patterns of URLs
};

// Reads the capability as written in config/grants.json.
Result<Grants, std::string> parse_grants(std::string_view json_text);

struct PlatformCall {
  std::string_view window_label;
  bool local_page = false;
  std::string_view service;    // "opener"
  std::string_view operation;  // "open_url"
  // What a scoped operation acts on: the path of a file-system call, the URL of open_url.
  std::optional<std::string_view> subject;
};

// Allowed, or the refusal text for the page.
Result<Unit, std::string> check_platform_call(const Grants& grants, const PlatformCall& call);

// '*' matches any run of characters, every other character itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace vorn_lib::shell
