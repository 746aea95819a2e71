import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FONT_FAMILIES_KEY, FONT_LISTS, applyStoredFontFamilies, checkFontFamilies, cssFamily } from "./fontFamilies";

// A stand-in for the web view's font lookup: text measures as the first family of its list that
// is "installed" (every generic family is), each font with a width of its own.
let installed: Set<string>;
const GENERIC_WIDTHS: Record<string, number> = { monospace: 100, serif: 200, "sans-serif": 300 };

function measuredWidth(list: string): number {
  for (const raw of list.split(",")) {
    const family = raw.trim().replace(/^"(.*)"$/, "$1");
    if (family in GENERIC_WIDTHS) return GENERIC_WIDTHS[family];
    if (installed.has(family)) return 1000 + [...installed].indexOf(family);
  }
  return 0;
}

beforeEach(() => {
  installed = new Set();
  localStorage.clear();
  document.documentElement.removeAttribute("style");
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    return { width: measuredWidth(this.style.fontFamily) } as DOMRect;
  });
});

afterEach(() => {
  vi.restoreAllMocks();
});

const root = () => document.documentElement.style;
const stored = () => JSON.parse(localStorage.getItem(FONT_FAMILIES_KEY) ?? "null");

describe("font lists", () => {
  it("writes keywords bare and family names quoted", () => {
    expect(["system-ui", "ui-monospace", "monospace", "Liberation Mono", 'Odd "Name"'].map(cssFamily)).toEqual([
      "system-ui",
      "ui-monospace",
      "monospace",
      '"Liberation Mono"',
      '"Odd \\"Name\\""',
    ]);
  });

  it.each([
    ["nothing but the generic families", [], "monospace", "sans-serif, \"Apple Color Emoji\", \"Segoe UI Emoji\", \"Segoe UI Symbol\", \"Noto Color Emoji\""],
    ["a mono family late in the list, the system's UI font", ["Liberation Mono", "system-ui"], '"Liberation Mono", "Courier New", monospace', 'system-ui, sans-serif, "Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji"'],
    ["the first family of each list", ["ui-monospace", "ui-sans-serif", "Menlo"], null, null],
  ])("starts each list at the first family the system has: %s", async (_name, fonts, mono, sans) => {
    installed = new Set(fonts);
    await checkFontFamilies();
    expect(root().getPropertyValue("--font-mono") || null).toBe(mono);
    expect(root().getPropertyValue("--font-sans") || null).toBe(sans);
    // The next start applies the same before its first style.
    document.documentElement.removeAttribute("style");
    applyStoredFontFamilies();
    expect(root().getPropertyValue("--font-mono") || null).toBe(mono);
    expect(root().getPropertyValue("--font-sans") || null).toBe(sans);
  });

  it("takes up a font installed since the last start", async () => {
    await checkFontFamilies();
    applyStoredFontFamilies();
    expect(root().getPropertyValue("--font-mono")).toBe("monospace");
    installed = new Set(["Menlo"]);
    await checkFontFamilies();
    expect(root().getPropertyValue("--font-mono")).toBe('"Menlo", "Monaco", "Consolas", "Liberation Mono", "Courier New", monospace');
    expect(stored().skip["--font-mono"]).toBe(2);
  });

  it("carries the stylesheet's own lists", () => {
    const css = readFileSync(`${process.cwd()}/src/index.css`, "utf8");
    for (const [name, list] of Object.entries(FONT_LISTS)) {
      const declared = new RegExp(`${name}:\\s*([^;]+);`).exec(css)?.[1] ?? "";
      expect(declared.split(",").map((f) => f.trim().replace(/^"(.*)"$/, "$1")), name).toEqual(list);
    }
  });

  it.each([
    ["no record", null],
    ["not JSON", "{"],
    ["other lists", JSON.stringify({ lists: "[]", skip: { "--font-sans": 1, "--font-mono": 7 } })],
    ["a count past the list", JSON.stringify({ lists: JSON.stringify(FONT_LISTS), skip: { "--font-sans": 1, "--font-mono": 8 } })],
    ["a count missing", JSON.stringify({ lists: JSON.stringify(FONT_LISTS), skip: { "--font-sans": 1 } })],
  ])("keeps the declared lists with %s stored", (_name, value) => {
    if (value !== null) localStorage.setItem(FONT_FAMILIES_KEY, value);
    applyStoredFontFamilies();
    expect(document.documentElement.getAttribute("style")).toBeNull();
  });
});
