/*
 * Describes the application menu as data and turns a chosen custom item into an event for the
 * page. The item's id is the link: build_menu gives it to the item, the shell passes it back on
 * activation, and the table maps it to the event name that is emitted. Predefined items carry no
 * id and are carried out by the shell itself. setup_menu has to run before the window is created,
 * because the bar is built at that moment.
 */
#include "menu.h"

#include <array>
#include <utility>

namespace vorn_lib::menu {

using shell::custom_item;
using shell::predefined_item;
using shell::PredefinedKind;
using shell::Separator;

namespace {
// Each id here must match a custom_item id in build_menu exactly; an item without a row can be
// chosen but emits nothing. The array size is written out, so it has to change along with the
// rows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> MENU_EVENTS = {{
    {"open", "menu-open-file"},
    {"open_recent", "menu-open-recent"},
    {"export_html", "menu-export-html"},
    {"export_pdf", "menu-export-pdf"},
    {"close_tab", "menu-close-tab"},
    {"find", "menu-find"},
    {"toggle_sidebar", "menu-toggle-sidebar"},
    {"cycle_theme", "menu-cycle-theme"},
    {"zoom_in", "menu-zoom-in"},
    {"zoom_out", "menu-zoom-out"},
    {"reset_zoom", "menu-reset-zoom"},
    {"keyboard_shortcuts", "menu-shortcuts"},
    {"faq", "menu-faq"},
    {"about_vorn", "menu-about"},
}};
}  // namespace

shell::MenuBar build_menu() {
  // Placed in both the first and the last submenu. The shell tracks ids while it builds the bar:
  // the first place answers the keys, the second only shows them.
  auto about = custom_item("about_vorn", "About VORN", true, "CmdOrCtrl+I");

  // Kinds the desktop does not show are skipped when the bar is built, and separators left doubled
  // or trailing are dropped, so the groups can be listed in full.
  shell::Submenu app{"VORN", true, {
      about,
      Separator{},
      predefined_item(PredefinedKind::Services),
      Separator{},
      predefined_item(PredefinedKind::Hide),
      predefined_item(PredefinedKind::HideOthers),
      predefined_item(PredefinedKind::ShowAll),
      Separator{},
      predefined_item(PredefinedKind::Quit, "Quit VORN"),
  }};
  shell::Submenu file{"File", true, {
      custom_item("open", "Open...", true, "CmdOrCtrl+O"),
      custom_item("open_recent", "Open Recent...", true, "CmdOrCtrl+Shift+O"),
      Separator{},
      custom_item("export_html", "Export to HTML...", true, "CmdOrCtrl+Shift+E"),
      custom_item("export_pdf", "Print / Export to PDF...", true, "CmdOrCtrl+P"),
      Separator{},
      custom_item("close_tab", "Close Tab", true, "CmdOrCtrl+W"),
  }};
  shell::Submenu edit{"Edit", true, {
      predefined_item(PredefinedKind::Undo),
      predefined_item(PredefinedKind::Redo),
      Separator{},
      predefined_item(PredefinedKind::Cut),
      predefined_item(PredefinedKind::Copy),
      predefined_item(PredefinedKind::Paste),
      predefined_item(PredefinedKind::SelectAll),
      Separator{},
      custom_item("find", "Find...", true, "CmdOrCtrl+F"),
  }};
  shell::Submenu view{"View", true, {
      custom_item("toggle_sidebar", "Toggle Sidebar", true, "CmdOrCtrl+B"),
      custom_item("cycle_theme", "Cycle Theme", true, "CmdOrCtrl+T"),
      Separator{},
      custom_item("zoom_in", "Zoom In", true, "CmdOrCtrl+Plus"),
      custom_item("zoom_out", "Zoom Out", true, "CmdOrCtrl+Minus"),
      custom_item("reset_zoom", "Reset Zoom", true, "CmdOrCtrl+0"),
  }};
  shell::Submenu window{"Window", true, {
      predefined_item(PredefinedKind::Minimize),
      predefined_item(PredefinedKind::Maximize),
      Separator{},
      predefined_item(PredefinedKind::Fullscreen),
  }};
  shell::Submenu help{"Help", true, {
      custom_item("keyboard_shortcuts", "Keyboard Shortcuts", true, "CmdOrCtrl+/"),
      custom_item("faq", "FAQ", true, "CmdOrCtrl+Shift+/"),
      Separator{},
      about,
  }};
  return shell::MenuBar{{app, file, edit, view, window, help}};
}

// The answer views a string literal and so stays valid for the whole run. "find" gives
// "menu-find", while "Find" gives nothing.
std::optional<std::string_view> menu_event_for(std::string_view id) {
  for (auto [item, event] : MENU_EVENTS)
    if (item == id) return event;
  return std::nullopt;
}

void handle_menu_event(const shell::AppHandle& app, const std::string& id) {
  if (auto event = menu_event_for(id)) app.emit(*event, "null");
}

Result<shell::Unit, std::string> setup_menu(shell::App& app) {
  shell::MenuBar menu = build_menu();
  // Every accelerator must be one the service understands; a bad one fails the setup.
  for (const auto& sub : menu.submenus)
    for (const auto& entry : sub.entries)
      if (auto* custom = std::get_if<std::shared_ptr<const shell::CustomItem>>(&entry)) {
        auto keys = shell::parse_accelerator((*custom)->accelerator);
        // Returns before the app is touched, so a rejected accelerator leaves neither menu nor
        // handler set.
        if (!keys) return Err(keys.error());
      }
  app.set_menu(std::move(menu));
  shell::AppHandle handle = app.handle();
  // The handler outlives this call and the App reference, so it keeps its own copy of the handle.
  app.on_menu_event([handle](const std::string& id) { handle_menu_event(handle, id); });
  return shell::Unit{};
}

}  // namespace vorn_lib::menu
