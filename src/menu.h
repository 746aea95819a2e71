#pragma once
// The application menu: six submenus whose custom items become "menu-" events for the page.
#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/menu_model.h"

namespace vorn_lib::menu {

// The menu bar as built: "VORN", "File", "Edit", "View", "Window", "Help".
shell::MenuBar build_menu();

// Builds the menu, sets it as the application menu and registers handle_menu_event.
Result<shell::Unit, std::string> setup_menu(shell::App& app);

// The event of a custom item's id, compared whole and case-sensitively.
std::optional<std::string_view> menu_event_for(std::string_view id);

// Emits the item's event with the payload null; other ids do nothing.
void handle_menu_event(const shell::AppHandle& app, const std::string& id);

}  // namespace vorn_lib::menu
