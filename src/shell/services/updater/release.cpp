/*
 * Turns the update server's JSON answer into a checked Release, and supplies what the request
 * needs: the filled-in address and the machine's architecture. parse_release stops at the first
 * fault it meets, so a Release it returns has a version that parse_semver accepts and an address
 * that passed is_https. The functions share no state.
 */
#include "shell/services/updater/release.h"

#include <sys/utsname.h>

#include <nlohmann/json.hpp>

#include "shell/services/updater/semver.h"

namespace vorn_lib::shell::updater {

Result<Release, std::string> parse_release(std::string_view json_text, std::string_view platform) {
  // The final false turns exceptions off: malformed text yields a discarded value for the next
  // line to test, not a throw.
  auto json = nlohmann::json::parse(json_text.begin(), json_text.end(), nullptr, false);
  if (json.is_discarded()) return Err(std::string("The update server's answer is not valid JSON."));
  if (!json.is_object()) return Err(std::string("The update server's answer is not a release description."));
  Release release;
  if (!json.contains("version") || !json["version"].is_string() ||
      !parse_semver(json["version"].get<std::string>()))
    return Err(std::string("The release description has no valid \"version\"."));
  release.version = json["version"].get<std::string>();
  if (json.contains("notes") && !json["notes"].is_null()) {
    if (!json["notes"].is_string()) return Err(std::string("The release description's \"notes\" are not text."));
    auto notes = json["notes"].get<std::string>();
    if (!notes.empty()) release.notes = std::move(notes);
  }
  // Unlike notes, a date of the wrong type is dropped without an error.
  if (json.contains("pub_date") && json["pub_date"].is_string()) release.pub_date = json["pub_date"].get<std::string>();
  std::string key(platform);
  // operator[] on a non-const json object inserts a null for a missing key, so contains is asked
  // before each lookup.
  if (!json.contains("platforms") || !json["platforms"].is_object() || !json["platforms"].contains(key))
    return Err("The release description offers no package for " + key + ".");
  const auto& entry = json["platforms"][key];
  if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
      !entry["signature"].is_string())
    return Err("The release description's package for " + key + " needs a \"url\" and a \"signature\".");
  release.url = entry["url"].get<std::string>();
  release.signature = entry["signature"].get<std::string>();
  if (!is_https(release.url)) return Err(std::string("The update package's address does not use https."));
  return release;
}

std::string expand_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                            std::string_view current_version) {
  std::string out(endpoint);
  // The search resumes behind the inserted value, so a value that contains its own placeholder
  // cannot make the loop run forever.
  auto replace_all = [&](std::string_view name, std::string_view value) {
    for (auto at = out.find(name); at != std::string::npos; at = out.find(name, at + value.size()))
      out.replace(at, name.size(), value);
  };
  replace_all("{{target}}", target);
  replace_all("{{arch}}", arch);
  replace_all("{{current_version}}", current_version);
  return out;
}

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

std::string machine_arch() {
  struct utsname name {};
  if (uname(&name) != 0) return "unknown";
  return name.machine;
}

}  // namespace vorn_lib::shell::updater
