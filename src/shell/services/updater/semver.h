#pragma once
// Semantic versions as the updater compares them: MAJOR.MINOR.PATCH, an optional pre-release
// ("-rc.1") and optional build metadata ("+abc", ignored for order).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_lib::shell::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

// nullopt when the text is not a semantic version (leading zeros, empty parts, stray text).
std::optional<SemVer> parse_semver(std::string_view text);

// <0, 0, >0 by semantic-version precedence: a pre-release sorts before its release, numeric
// identifiers compare as numbers and before alphanumeric ones, build metadata is ignored.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace vorn_lib::shell::updater
