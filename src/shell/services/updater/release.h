#pragma once
// The release description the update endpoint answers, and what the updater makes of it.
//
//   {
//     "version": "1.0.6",                       semantic version of the offered release
//     "notes": "What changed...",              release notes; optional, may be null or ""
//     "pub_date": "2026-12-01T09:00:00Z",      publication date (RFC 3339); optional
//     "platforms": {
//       "linux-x86_64": {                       "{target}-{arch}"
//         "url": "https://.../vorn",            the new executable; https only
//         "signature": "untrusted comment: ..." the text of its minisign signature file
//       }
//     }
//   }
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace vorn_lib::shell::updater {

struct Release {
  std::string version;
  std::optional<std::string> notes;     // absent, null and "" all read as none
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

// Reads a description for the platform key ("linux-x86_64"). Errors are complete sentences.
Result<Release, std::string> parse_release(std::string_view json_text, std::string_view platform);

// Fills in {{target}}, {{arch}} and {{current_version}} of an endpoint address.
std::string expand_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                            std::string_view current_version);

// True when the address uses https (compared without regard to letter case).
bool is_https(std::string_view url);

// The running machine's processor architecture as the kernel names it ("x86_64", "aarch64").
std::string machine_arch();

}  // namespace vorn_lib::shell::updater
