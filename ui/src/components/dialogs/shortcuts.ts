import { modKeyLabel } from "@/lib/utils";

export interface ShortcutItem {
  action: string;
  keys: string[];
}

export interface ShortcutGroup {
  category: string;
  items: ShortcutItem[];
}

/** The reference card of the shortcuts dialog; the keys themselves are bound elsewhere. */
export function buildShortcutGroups(mod: string): ShortcutGroup[] {
  const m = (...keys: string[]) => [mod, ...keys];
  return [
    {
      category: "File",
      items: [
        { action: "Open File", keys: m("O") },
        { action: "Open Recent", keys: m("Shift", "O") },
        { action: "Export to HTML", keys: m("Shift", "E") },
        { action: "Print / Export PDF", keys: m("P") },
        { action: "Close Tab", keys: m("W") },
      ],
    },
    {
      category: "Tabs",
      items: [
        { action: "Switch to Tab 1-9", keys: m("1-9") },
        { action: "Next Tab", keys: m("Shift", "]") },
        { action: "Previous Tab", keys: m("Shift", "[") },
      ],
    },
    {
      category: "View",
      items: [
        { action: "Toggle Sidebar", keys: m("B") },
        { action: "Cycle Theme", keys: m("T") },
        { action: "Zoom In", keys: m("+") },
        { action: "Zoom Out", keys: m("-") },
        { action: "Reset Zoom", keys: m("0") },
      ],
    },
    {
      category: "Edit",
      items: [
        { action: "Find in Document", keys: m("F") },
        { action: "Find Next", keys: m("G") },
        { action: "Find Previous", keys: m("Shift", "G") },
        { action: "Copy", keys: m("C") },
        { action: "Select All", keys: m("A") },
      ],
    },
    {
      category: "Navigation",
      items: [
        { action: "Go Back", keys: m("←") },
        { action: "Go Forward", keys: m("→") },
        { action: "Go to First Heading", keys: m("L") },
        { action: "Previous Heading", keys: m("[") },
        { action: "Next Heading", keys: m("]") },
        { action: "Go to Top", keys: ["Home"] },
        { action: "Go to Bottom", keys: ["End"] },
        { action: "Scroll Up", keys: ["↑"] },
        { action: "Scroll Down", keys: ["↓"] },
        { action: "Page Up", keys: ["Page Up"] },
        { action: "Page Down", keys: ["Page Down"] },
      ],
    },
    {
      category: "Help",
      items: [
        { action: "Show Shortcuts", keys: m("/") },
        { action: "Show FAQ", keys: m("Shift", "/") },
        { action: "Show About", keys: m("I") },
      ],
    },
  ];
}

export const shortcutGroups: ShortcutGroup[] = buildShortcutGroups(modKeyLabel);
