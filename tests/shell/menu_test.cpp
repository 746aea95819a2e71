// The application menu: its entries, ids, labels, accelerators and the events they send.
#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <set>

#include "menu.h"
#include "test_app.h"

using namespace vorn_lib;
using namespace vorn_lib::shell;

namespace {

// Turns an entry into one line of text so that whole submenus can be compared as string lists.
// std::get throws for a further alternative of the variant, so a new kind of entry needs its own
// branch here.
std::string describe(const MenuEntry& e) {
  if (std::holds_alternative<Separator>(e)) return "---";
  if (auto* c = std::get_if<std::shared_ptr<const CustomItem>>(&e))
    return (*c)->id + "|" + (*c)->label + "|" + (*c)->accelerator;
  const auto& p = std::get<PredefinedItem>(e);
  // A label set on the item wins over the default label of its kind.
  return "predefined:" + std::string(p.label ? *p.label : std::string(predefined_label(p.kind)));
}

TEST(Menu, EntriesInOrder) {
  MenuBar bar = menu::build_menu();
  // Labels are compared in their raw form, with "&" still marking the mnemonic letter, because the
  // change to GTK's underscore is a separate step. The map sorts its keys, so it says nothing
  // about the order of the submenus.
  std::map<std::string, std::vector<std::string>> want = {
      {"VORN", {"about_vorn|About VORN|CmdOrCtrl+I", "---", "predefined:Services", "---", "predefined:&Hide",
                "predefined:Hide Others", "predefined:Show All", "---", "predefined:Quit VORN"}},
      {"File", {"open|Open...|CmdOrCtrl+O", "open_recent|Open Recent...|CmdOrCtrl+Shift+O", "---",
                "export_html|Export to HTML...|CmdOrCtrl+Shift+E", "export_pdf|Print / Export to PDF...|CmdOrCtrl+P",
                "---", "close_tab|Close Tab|CmdOrCtrl+W"}},
      {"Edit", {"predefined:Undo", "predefined:Redo", "---", "predefined:Cu&t", "predefined:&Copy",
                "predefined:&Paste", "predefined:Select &All", "---", "find|Find...|CmdOrCtrl+F"}},
      {"View", {"toggle_sidebar|Toggle Sidebar|CmdOrCtrl+B", "cycle_theme|Cycle Theme|CmdOrCtrl+T", "---",
                "zoom_in|Zoom In|CmdOrCtrl+Plus", "zoom_out|Zoom Out|CmdOrCtrl+Minus",
                "reset_zoom|Reset Zoom|CmdOrCtrl+0"}},
      {"Window", {"predefined:&Minimize", "predefined:Ma&ximize", "---", "predefined:Toggle Full Screen"}},
      {"Help", {"keyboard_shortcuts|Keyboard Shortcuts|CmdOrCtrl+/", "faq|FAQ|CmdOrCtrl+Shift+/", "---",
                "about_vorn|About VORN|CmdOrCtrl+I"}},
  };
  // Collected in the order of the bar, since this list is what checks the order of the submenus
  // and that none is missing.
  std::vector<std::string> titles;
  for (const auto& sub : bar.submenus) {
    titles.push_back(sub.title);
    EXPECT_TRUE(sub.enabled);
    std::vector<std::string> got;
    for (const auto& e : sub.entries) got.push_back(describe(e));
    // operator[] adds an empty list for an unknown title, so an unexpected submenu with entries
    // fails here.
    EXPECT_EQ(got, want[sub.title]) << sub.title;
    // Never a separator first, last, or twice in a row.
    ASSERT_FALSE(sub.entries.empty());
    EXPECT_FALSE(std::holds_alternative<Separator>(sub.entries.front())) << sub.title;
    EXPECT_FALSE(std::holds_alternative<Separator>(sub.entries.back())) << sub.title;
    // Starts at 1 because each entry is compared with the one before it.
    for (std::size_t i = 1; i < sub.entries.size(); ++i)
      EXPECT_FALSE(std::holds_alternative<Separator>(sub.entries[i]) &&
                   std::holds_alternative<Separator>(sub.entries[i - 1]))
          << sub.title;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"VORN", "File", "Edit", "View", "Window", "Help"}));
}

TEST(Menu, FourteenCustomItemsAboutSharedByTwoSubmenus) {
  MenuBar bar = menu::build_menu();
  // Holds addresses, not ids, so two separate items with the same id would count twice. The
  // pointers go into the bar, which has to stay alive until the checks are done.
  std::set<const CustomItem*> items;
  std::set<std::string> ids;
  std::set<std::string> predefined_ids;
  std::vector<const CustomItem*> abouts;
  for (const auto& sub : bar.submenus)
    for (const auto& e : sub.entries) {
      if (auto* c = std::get_if<std::shared_ptr<const CustomItem>>(&e)) {
        items.insert(c->get());
        ids.insert((*c)->id);
        EXPECT_TRUE((*c)->enabled);
        if ((*c)->id == "about_vorn") abouts.push_back(c->get());
      } else if (auto* p = std::get_if<PredefinedItem>(&e)) {
        // insert reports false for an id already in the set, so this fails on a repeated
        // predefined id.
        EXPECT_TRUE(predefined_ids.insert(p->id).second);
      }
    }
  // The submenus hold 15 custom entries, but about_vorn stands in both VORN and Help as one shared
  // object, which leaves 14 addresses and 14 ids.
  EXPECT_EQ(items.size(), 14u);
  EXPECT_EQ(ids.size(), 14u);
  ASSERT_EQ(abouts.size(), 2u);
  EXPECT_EQ(abouts[0], abouts[1]);  // the same item object in both places
  // Custom and predefined ids must not overlap, because menu events are looked up by id alone.
  for (const auto& id : predefined_ids) EXPECT_FALSE(ids.count(id));
  // A custom item without an event would be shown but do nothing when chosen.
  for (const auto& id : ids) EXPECT_TRUE(menu::menu_event_for(id)) << id;
}

TEST(Menu, EventsOfTheItems) {
  const std::pair<const char*, const char*> events[] = {
      {"open", "menu-open-file"},      {"open_recent", "menu-open-recent"},   {"export_html", "menu-export-html"},
      {"export_pdf", "menu-export-pdf"}, {"close_tab", "menu-close-tab"},     {"find", "menu-find"},
      {"toggle_sidebar", "menu-toggle-sidebar"}, {"cycle_theme", "menu-cycle-theme"}, {"zoom_in", "menu-zoom-in"},
      {"zoom_out", "menu-zoom-out"},   {"reset_zoom", "menu-reset-zoom"},   {"keyboard_shortcuts", "menu-shortcuts"},
      {"faq", "menu-faq"},             {"about_vorn", "menu-about"}};
  vorn_test::TestApp app;
  for (auto [id, event] : events) {
    // Emptied before each item, so a size of 1 below means that this id sent exactly one event.
    app.events.clear();
    menu::handle_menu_event(app.handle(), id);
    ASSERT_EQ(app.events.size(), 1u) << id;
    EXPECT_EQ(app.events[0].first, event);
    // The events carry no data; the payload is the JSON text null, not an empty string.
    EXPECT_EQ(app.events[0].second, "null");
  }
  app.events.clear();
  // Ids match only exactly: another letter case, a trailing space, a number, an empty id or the
  // event's own name sends nothing.
  for (const char* id : {"Open", "about", "1001", "", "menu-open-file", "open "}) menu::handle_menu_event(app.handle(), id);
  EXPECT_TRUE(app.events.empty());
}

TEST(Menu, PredefinedIdsNeverTriggerEvents) {
  vorn_test::TestApp app;
  // The loop binds to a data member of the temporary bar, which keeps the whole bar alive until
  // the loop ends. Going through a function that returns a reference into the bar would not extend
  // its life in the same way.
  for (const auto& sub : menu::build_menu().submenus)
    for (const auto& e : sub.entries)
      if (auto* p = std::get_if<PredefinedItem>(&e)) menu::handle_menu_event(app.handle(), p->id);
  EXPECT_TRUE(app.events.empty());
}

// The menu model still lists Services, Hide, Hide Others and Show All, as the first test expects;
// this predicate is what tells that they are not to be shown.
TEST(Menu, OtherDesktopsKindsAreLeftOut) {
  EXPECT_FALSE(predefined_kind_shown(PredefinedKind::Services));
  EXPECT_FALSE(predefined_kind_shown(PredefinedKind::Hide));
  EXPECT_FALSE(predefined_kind_shown(PredefinedKind::HideOthers));
  EXPECT_FALSE(predefined_kind_shown(PredefinedKind::ShowAll));
  EXPECT_TRUE(predefined_kind_shown(PredefinedKind::Quit));
  EXPECT_TRUE(predefined_kind_shown(PredefinedKind::Copy));
  EXPECT_TRUE(predefined_kind_shown(PredefinedKind::Fullscreen));
}

TEST(Accelerators, Parse) {
  using B = std::vector<KeyBinding>;
  // CmdOrCtrl stands for the Control mask in all the expected bindings.
  const unsigned C = GDK_CONTROL_MASK, S = GDK_SHIFT_MASK;
  // One accelerator can yield several bindings, so that the keypad works too: "0" gives the digit
  // and its keypad twin. Plus also accepts the equal key, without asking for Shift. With Shift, a
  // letter keeps its lower-case key value, but "/" becomes the question mark, the symbol that the
  // shifted key produces.
  const std::pair<const char*, B> cases[] = {
      {"CmdOrCtrl+O", {{GDK_KEY_o, C}}},
      {"CmdOrCtrl+Shift+O", {{GDK_KEY_o, C | S}}},
      {"CmdOrCtrl+Shift+E", {{GDK_KEY_e, C | S}}},
      {"CmdOrCtrl+0", {{GDK_KEY_0, C}, {GDK_KEY_KP_0, C}}},
      {"CmdOrCtrl+Plus", {{GDK_KEY_plus, C}, {GDK_KEY_equal, C}, {GDK_KEY_KP_Add, C}}},
      {"CmdOrCtrl+Minus", {{GDK_KEY_minus, C}, {GDK_KEY_KP_Subtract, C}}},
      {"CmdOrCtrl+/", {{GDK_KEY_slash, C}, {GDK_KEY_KP_Divide, C}}},
      {"CmdOrCtrl+Shift+/", {{GDK_KEY_question, C | S}}},
  };
  for (const auto& [text, want] : cases) {
    auto got = parse_accelerator(text);
    // Has to be fatal, since the next line takes the value of the result.
    ASSERT_TRUE(got.ok()) << text;
    EXPECT_EQ(got.value(), want) << text;
  }
  // An unknown modifier, an unknown key and a missing key are each an error; none of them falls
  // back to a partial binding.
  EXPECT_FALSE(parse_accelerator("Hyper+O").ok());
  EXPECT_FALSE(parse_accelerator("CmdOrCtrl+Banana").ok());
  EXPECT_FALSE(parse_accelerator("CmdOrCtrl+").ok());
}

// Catches a menu entry whose accelerator text uses a key name the parser doesn't know.
TEST(Accelerators, EveryMenuAcceleratorParses) {
  for (const auto& sub : menu::build_menu().submenus)
    for (const auto& e : sub.entries)
      if (auto* c = std::get_if<std::shared_ptr<const CustomItem>>(&e)) {
        EXPECT_TRUE(parse_accelerator((*c)->accelerator).ok()) << (*c)->accelerator;
      }
}

// GTK marks the mnemonic with "_" where the labels use "&". A doubled "&&" becomes one plain "&",
// and an underscore of the text is doubled so that GTK doesn't take it for a mark.
TEST(Accelerators, Mnemonics) {
  EXPECT_EQ(to_gtk_mnemonic("&Copy"), "_Copy");
  EXPECT_EQ(to_gtk_mnemonic("Cu&t"), "Cu_t");
  EXPECT_EQ(to_gtk_mnemonic("Save && Quit"), "Save & Quit");
  EXPECT_EQ(to_gtk_mnemonic("snake_case"), "snake__case");
}

}  // namespace
