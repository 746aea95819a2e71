#pragma once
// The menu service's model: items, submenus and the menu bar, plus accelerator parsing.
// Pure data; the window turns it into GTK widgets.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.h"

namespace vorn_lib::shell {

enum class PredefinedKind {
  Services, Hide, HideOthers, ShowAll, Quit,
  Undo, Redo, Cut, Copy, Paste, SelectAll,
  Minimize, Maximize, Fullscreen,
};

struct CustomItem {
  std::string id;
  std::string label;
  bool enabled = true;
  std::string accelerator;  // "CmdOrCtrl+Shift+O"
};

struct PredefinedItem {
  PredefinedKind kind;
  std::string id;  // chosen by the service: decimal numbers from a counter
  std::optional<std::string> label;
};

struct Separator {};

// The same custom item may stand in two submenus: entries share it.
using MenuEntry = std::variant<std::shared_ptr<const CustomItem>, PredefinedItem, Separator>;

struct Submenu {
  std::string title;
  bool enabled = true;
  std::vector<MenuEntry> entries;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

std::shared_ptr<const CustomItem> custom_item(std::string id, std::string label, bool enabled,
                                              std::string accelerator);
PredefinedItem predefined_item(PredefinedKind kind, std::optional<std::string> label = std::nullopt);

// The service's own label of a kind; "&" marks the mnemonic.
std::string_view predefined_label(PredefinedKind kind);

// Kinds that act on this desktop; the others (services, hide, hide others, show all) belong to
// another desktop and are not shown.
bool predefined_kind_shown(PredefinedKind kind);

// One key combination: a GDK key value and GDK modifier mask.
struct KeyBinding {
  unsigned keyval = 0;
  unsigned modifiers = 0;
  bool operator==(const KeyBinding&) const = default;
};

// "CmdOrCtrl+Shift+/" -> the key combinations that trigger it. Some accelerators need more than
// one: "Plus" also answers "=" and the keypad's plus, "Shift+/" arrives as "?" on most layouts.
Result<std::vector<KeyBinding>, std::string> parse_accelerator(std::string_view accelerator);

// "&Copy" -> "_Copy" for GTK's mnemonic syntax ("&&" is a literal "&", "_" is doubled).
std::string to_gtk_mnemonic(std::string_view label);

}  // namespace vorn_lib::shell
