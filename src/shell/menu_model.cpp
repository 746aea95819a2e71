/*
 * Builds the menu values that the window later shows, and translates two text notations on the
 * way: accelerator strings become GDK key values with a modifier mask, and "&" labels become GTK
 * mnemonic text. The functions do not call one another. The one piece of state they keep is the id
 * counter behind the predefined items.
 */
#include "shell/menu_model.h"

#include <gdk/gdk.h>

#include <atomic>

namespace vorn_lib::shell {

std::shared_ptr<const CustomItem> custom_item(std::string id, std::string label, bool enabled,
                                              std::string accelerator) {
  // The item is const from the start, so submenus that share it always show the same label and
  // state; a change means building a new item.
  return std::make_shared<const CustomItem>(
      CustomItem{std::move(id), std::move(label), enabled, std::move(accelerator)});
}

PredefinedItem predefined_item(PredefinedKind kind, std::optional<std::string> label) {
  // One counter serves all calls and is atomic, so calls from several threads still get distinct
  // ids: "1000", then "1001" and so on.
  static std::atomic<unsigned long> counter{1000};
  return PredefinedItem{kind, std::to_string(counter++), std::move(label)};
}

std::string_view predefined_label(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Services: return "Services";
    case PredefinedKind::Hide: return "&Hide";
    case PredefinedKind::HideOthers: return "Hide Others";
    case PredefinedKind::ShowAll: return "Show All";
    case PredefinedKind::Quit: return "&Quit";
    case PredefinedKind::Undo: return "Undo";
    case PredefinedKind::Redo: return "Redo";
    case PredefinedKind::Cut: return "Cu&t";
    case PredefinedKind::Copy: return "&Copy";
    case PredefinedKind::Paste: return "&Paste";
    case PredefinedKind::SelectAll: return "Select &All";
    case PredefinedKind::Minimize: return "&Minimize";
    case PredefinedKind::Maximize: return "Ma&ximize";
    case PredefinedKind::Fullscreen: return "Toggle Full Screen";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so compiler
  // warnings can point out a kind added without a label.
  return "";
}

bool predefined_kind_shown(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Services:
    case PredefinedKind::Hide:
    case PredefinedKind::HideOthers:
    case PredefinedKind::ShowAll:
      return false;
    // A newly added kind is shown unless it is listed above.
    default:
      return true;
  }
}

// Takes modifiers off the front at each "+"; what follows the last one is the key.
// "CmdOrCtrl+Shift+O" gives the Control and Shift bits and GDK_KEY_o. Modifier names are
// case-sensitive. An empty text or "Ctrl+" fails with an unknown key, "Ctrl++" with an empty
// modifier name.
Result<std::vector<KeyBinding>, std::string> parse_accelerator(std::string_view accelerator) {
  unsigned mods = 0;
  std::string_view rest = accelerator;
  std::string_view key;
  while (true) {
    auto plus = rest.find('+');
    // A trailing "+" is the key itself only when written as "Plus"; "+" alone is not a key name.
    if (plus == std::string_view::npos) {
      key = rest;
      break;
    }
    std::string_view part = rest.substr(0, plus);
    rest = rest.substr(plus + 1);
    if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" || part == "Control")
      mods |= GDK_CONTROL_MASK;
    else if (part == "Shift")
      mods |= GDK_SHIFT_MASK;
    else if (part == "Alt" || part == "Option")
      mods |= GDK_MOD1_MASK;
    else if (part == "Super" || part == "Meta")
      mods |= GDK_SUPER_MASK;
    else
      return Err("unknown modifier \"" + std::string(part) + "\" in accelerator " + std::string(accelerator));
  }
  std::vector<KeyBinding> out;
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z'))) {
    // Setting bit 0x20 lowers an ASCII letter: 'O' (0x4F) becomes 'o' (0x6F), 14 places after
    // GDK_KEY_a. A capital therefore does not imply Shift.
    char lower = static_cast<char>(key[0] | 0x20);
    out.push_back({static_cast<unsigned>(GDK_KEY_a + (lower - 'a')), mods});
  } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    out.push_back({static_cast<unsigned>(GDK_KEY_0 + (key[0] - '0')), mods});
    // The keypad digits have key values of their own, so each digit needs a second binding.
    out.push_back({static_cast<unsigned>(GDK_KEY_KP_0 + (key[0] - '0')), mods});
  } else if (key == "Plus") {
    // Ctrl+Plus is typed as Ctrl+= (or Ctrl+Shift+=) on most layouts, or on the keypad.
    out.push_back({GDK_KEY_plus, mods});
    out.push_back({GDK_KEY_equal, mods});
    out.push_back({GDK_KEY_KP_Add, mods});
  } else if (key == "Minus") {
    out.push_back({GDK_KEY_minus, mods});
    out.push_back({GDK_KEY_KP_Subtract, mods});
  } else if (key == "/") {
    if (mods & GDK_SHIFT_MASK) {
      // Shift+/ produces "?" on US layouts; GTK matches accelerators by the produced key value.
      out.push_back({GDK_KEY_question, mods});
    } else {
      out.push_back({GDK_KEY_slash, mods});
      out.push_back({GDK_KEY_KP_Divide, mods});
    }
  } else {
    return Err("unknown key \"" + std::string(key) + "\" in accelerator " + std::string(accelerator));
  }
  return out;
}

// Converts in one pass: "Cu&t" becomes "Cu_t", and "A&&B_c" becomes "A&B__c".
std::string to_gtk_mnemonic(std::string_view label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    if (c == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out.push_back('&');
        // Steps over the second "&" of the pair, which would otherwise be taken for a mnemonic
        // mark.
        ++i;
      } else {
        out.push_back('_');
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace vorn_lib::shell
