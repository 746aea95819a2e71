import { describe, expect, it } from "vitest";
import { baseName, cn, formatShortcut } from "./utils";

describe("baseName", () => {
  it.each([
    ["/home/u/notes/a.md", "a.md"],
    ["C:\\Users\\u\\b.markdown", "b.markdown"],
    ["mixed/dir\\c.md", "c.md"],
    ["plain.md", "plain.md"],
    ["/home/u/dir/", "/home/u/dir/"],
    ["", ""],
  ])("%j → %j", (path, name) => expect(baseName(path)).toBe(name));
});

describe("formatShortcut", () => {
  it.each([
    ["mod+Shift+/", false, "Ctrl+Shift+/"],
    ["mod+Shift+/", true, "⌘⇧/"],
    ["mod+B", true, "⌘B"],
    ["mod+B", false, "Ctrl+B"],
    ["MOD+shift+O", true, "⌘⇧O"],
    ["Home", false, "Home"],
  ])("%s on mac=%s → %s", (spec, mac, label) => expect(formatShortcut(spec, mac)).toBe(label));
});

describe("cn", () => {
  it("drops empty parts and lets the later conflicting utility win", () => {
    expect(cn("px-2", false, null, undefined, "", ["py-1", { hidden: false, block: true }], "px-4")).toBe("py-1 block px-4");
  });
  it("keeps non-conflicting classes in order", () => {
    expect(cn("text-sm", "text-muted-foreground", "bg-muted/50")).toBe("text-sm text-muted-foreground bg-muted/50");
  });
});
