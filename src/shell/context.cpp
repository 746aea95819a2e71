/*
 * Assembles the shell's Context from compiled-in constants, the grants and updater JSON, the
 * embedded page table and the icon, stopping with an exception at the first part that fails its
 * check, so a caller gets a complete context or none.
 */
#include "shell/context.h"

#include <regex>
#include <stdexcept>

#include "app_config.h"
#include "grants_json.h"
#include "shell_config.h"
#include "updater_json.h"
#include "window_icon.h"

namespace vorn_lib::shell {

bool is_semantic_version(std::string_view text) {
  // Short, bounded input: a std::regex is fine here.
  static const std::regex pattern(
      R"((0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?)");
  // The whole text must match: "1.0.5-rc.1" passes, while "1.0", "v1.0.5" and "01.0.5" fail.
  return text.size() < 256 && std::regex_match(text.begin(), text.end(), pattern);
}

Context generate_context() {
  Context context;
  context.product_name = VORN_PRODUCT_NAME;
  context.version = VORN_VERSION;
  context.identifier = VORN_IDENTIFIER;
  context.description = VORN_DESCRIPTION;
  if (!is_semantic_version(context.version))
    throw std::runtime_error("version is not a semantic version: " + context.version);
  auto grants = parse_grants(GRANTS_JSON);
  if (!grants) throw std::runtime_error(grants.error());
  context.grants = std::move(grants.value());
  // With exceptions turned off here, bad JSON comes back as a discarded value, which the next
  // check must catch before the member is indexed.
  auto updater_config = nlohmann::json::parse(UPDATER_JSON, nullptr, false);
  if (updater_config.is_discarded() || !updater_config.is_object() || !updater_config.contains("updater"))
    throw std::runtime_error("config/updater.json has no updater settings");
  auto updater = updater::parse_updater_settings(updater_config["updater"]);
  if (!updater) throw std::runtime_error(updater.error());
  context.updater = std::move(updater.value());
  context.files = embedded_page_files();
  // The span refers to the icon array and does not copy it.
  context.default_window_icon = {WINDOW_ICON_WIDTH, WINDOW_ICON_HEIGHT,
                                 {WINDOW_ICON_RGBA, sizeof WINDOW_ICON_RGBA}};
  return context;
}

}  // namespace vorn_lib::shell
