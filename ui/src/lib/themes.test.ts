import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import bootstrapSource from "./themeBootstrap.js?raw";
import { readFileSync } from "node:fs";
import { applyTheme, getInitialTheme, isDarkTheme, nextThemeId, saveTheme, THEME_CLASSES, THEMES } from "./themes";

const htmlClasses = () => [...document.documentElement.classList].sort();
const bodyClasses = () => [...document.body.classList].sort();

function clearClasses() {
  document.documentElement.className = "";
  document.body.className = "";
}

beforeEach(() => {
  clearClasses();
  localStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

/** A web view whose local storage cannot be reached at all. */
function denyStorage() {
  vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
    throw new Error("denied");
  });
}

describe("theme registry", () => {
  it("holds six light then six dark themes", () => {
    expect(THEMES.map((t) => t.isDark)).toEqual([...Array(6).fill(false), ...Array(6).fill(true)]);
    expect(THEME_CLASSES).toHaveLength(12);
    expect(THEME_CLASSES.slice(0, 3)).toEqual(["light", "dark", "theme-atom-one-light"]);
  });

  it.each([
    ["tokyo-night", true],
    ["alabaster", false],
    ["dark", true],
    ["no-such-theme", false],
  ])("isDarkTheme(%s) is %s", (id, dark) => expect(isDarkTheme(id)).toBe(dark));

  it.each([
    ["tokyo-night", "light"],
    ["alabaster", "dark"],
    ["light", "atom-one-light"],
    ["unknown", "light"],
  ])("cycles from %s to %s", (from, to) => expect(nextThemeId(from)).toBe(to));
});

describe("applyTheme", () => {
  it.each([
    ["alabaster", ["light", "theme-alabaster"]],
    ["light", ["light"]],
    ["dark", ["dark"]],
    ["tokyo-night", ["dark", "theme-tokyo-night"]],
    ["bogus", ["light", "theme-bogus"]],
  ])("%s marks html and body with %j", (id, classes) => {
    document.documentElement.classList.add("dark", "theme-nord", "keep-me");
    document.body.classList.add("light", "theme-alabaster");
    applyTheme(id);
    expect(htmlClasses()).toEqual([...classes, "keep-me"].sort());
    expect(bodyClasses()).toEqual([...classes].sort());
  });
});

describe("stored theme", () => {
  it("reads a known id and falls back to light otherwise", () => {
    expect(getInitialTheme()).toBe("light");
    localStorage.setItem("vorn-theme", "nord");
    expect(getInitialTheme()).toBe("nord");
    localStorage.setItem("vorn-theme", "Nord");
    expect(getInitialTheme()).toBe("light");
  });

  it("survives a storage that throws", () => {
    localStorage.setItem("vorn-theme", "nord");
    denyStorage();
    expect(getInitialTheme()).toBe("light");
    expect(() => saveTheme("dracula")).not.toThrow();
  });

  it("saves the id as plain text", () => {
    saveTheme("github-dark");
    expect(localStorage.getItem("vorn-theme")).toBe("github-dark");
  });
});

describe("bootstrap script", () => {
  function runBootstrap(prefersDark: boolean) {
    vi.spyOn(window, "matchMedia").mockImplementation(
      (query: string) => ({ matches: prefersDark && query === "(prefers-color-scheme: dark)" }) as MediaQueryList,
    );
    new Function(bootstrapSource)();
  }

  it.each([
    ["tokyo-night", false, ["dark", "theme-tokyo-night"]],
    ["alabaster", true, ["light", "theme-alabaster"]],
    ["light", true, ["light"]],
    ["dark", false, ["dark"]],
    [null, true, ["dark", "theme-one-dark-pro"]],
    [null, false, ["light"]],
    ["bogus", false, ["light"]],
    ["bogus", true, ["dark", "theme-one-dark-pro"]],
  ])("stored %s (system dark %s) marks html %j only", (stored, prefersDark, classes) => {
    if (stored !== null) localStorage.setItem("vorn-theme", stored);
    runBootstrap(prefersDark);
    expect(htmlClasses()).toEqual([...classes].sort());
    expect(bodyClasses()).toEqual([]);
  });

  it.each([
    [true, ["dark", "theme-one-dark-pro"]],
    [false, ["light"]],
  ])("an unreadable storage with system dark %s marks %j", (prefersDark, classes) => {
    denyStorage();
    runBootstrap(prefersDark);
    expect(htmlClasses()).toEqual(classes);
  });

  // What the first frame shows is what the page keeps: the script's classes on html equal those
  // the page's own start-up sets from getInitialTheme, for every start.
  it.each([
    [null, false, false],
    [null, true, false],
    ["bogus", true, false],
    ["nord", false, false],
    ["alabaster", true, false],
    [null, true, true],
    [null, false, true],
  ])("stored %s, system dark %s, storage unreadable %s: the script and the page agree", (stored, prefersDark, deny) => {
    if (stored !== null) localStorage.setItem("vorn-theme", stored);
    if (deny) denyStorage();
    runBootstrap(prefersDark);
    const painted = htmlClasses();
    const theme = getInitialTheme();
    applyTheme(theme);
    expect(htmlClasses()).toEqual(painted);
    expect(isDarkTheme(theme)).toBe(painted.includes("dark"));
  });
});

describe("palettes", () => {
  const paletteCss = readFileSync(`${process.cwd()}/src/styles/palettes.css`, "utf8");
  const blocks = [...paletteCss.matchAll(/([^{}]+)\{([^}]*)\}/g)].map((m) => ({
    selector: m[1].replace(/\/\*.*?\*\//gs, "").trim(),
    body: m[2],
  }));
  const variables = ["background", "foreground", "popover", "popover-foreground", "primary", "primary-foreground",
    "muted", "muted-foreground", "accent", "accent-foreground", "destructive", "border", "sidebar"];

  it("declares the default, the dark and the ten named palettes with all thirteen variables", () => {
    const selectors = blocks.map((b) => b.selector.replace(/\s+/g, " "));
    expect(selectors).toEqual([
      ":root",
      ":root.dark, html.dark, .dark",
      ...THEMES.filter((t) => t.id !== "light" && t.id !== "dark").map((t) => `:root.theme-${t.id}, .theme-${t.id}`),
    ]);
    for (const { body, selector } of blocks) {
      for (const v of variables) expect(body, `${selector} --${v}`).toMatch(new RegExp(`--${v}: \\d+(\\.\\d+)? \\d+(\\.\\d+)?% \\d+(\\.\\d+)?%`));
      const important = selector !== ":root";
      expect(body.split(";").filter((d) => d.includes("--") && d.includes("!important")).length).toBe(important ? 13 : 0);
    }
    expect(blocks[0].body).toContain("--radius: 0.5rem");
  });

  it.each([
    [":root.theme-solarized-light,\n.theme-solarized-light", "--accent: 175 59% 40%"],
    [":root.theme-github-dark,\n.theme-github-dark", "--primary-foreground: 0 0% 100%"],
    [":root.theme-tokyo-night,\n.theme-tokyo-night", "--muted-foreground: 229 24% 44%"],
    [":root", "--destructive: 0 84.2% 60.2%"],
  ])("%s carries %s", (selector, decl) => {
    expect(blocks.find((b) => b.selector === selector)?.body).toContain(decl);
  });
});
