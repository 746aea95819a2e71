export interface ThemeRecord {
  id: string;
  name: string;
  isDark: boolean;
}

export const THEMES: readonly ThemeRecord[] = [
  { id: "light", name: "Light", isDark: false },
  { id: "atom-one-light", name: "Atom One Light", isDark: false },
  { id: "github-light", name: "GitHub Light", isDark: false },
  { id: "solarized-light", name: "Solarized Light", isDark: false },
  { id: "ayu-light", name: "Ayu Light", isDark: false },
  { id: "alabaster", name: "Alabaster", isDark: false },
  { id: "dark", name: "Dark", isDark: true },
  { id: "one-dark-pro", name: "One Dark Pro", isDark: true },
  { id: "dracula", name: "Dracula", isDark: true },
  { id: "nord", name: "Nord", isDark: true },
  { id: "github-dark", name: "GitHub Dark", isDark: true },
  { id: "tokyo-night", name: "Tokyo Night", isDark: true },
];

export type ThemeId = string;

export const THEME_STORAGE_KEY = "vorn-theme";

/** Every class theme application clears first. */
export const THEME_CLASSES: readonly string[] = [
  "light",
  "dark",
  ...THEMES.filter((t) => t.id !== "light" && t.id !== "dark").map((t) => `theme-${t.id}`),
];

export function isDarkTheme(id: string): boolean {
  return THEMES.find((t) => t.id === id)?.isDark ?? false;
}

export function applyTheme(id: string): void {
  const dark = isDarkTheme(id);
  for (const el of [document.documentElement, document.body]) {
    if (!el) continue;
    el.classList.remove(...THEME_CLASSES);
    el.classList.add(dark ? "dark" : "light");
    if (id !== "light" && id !== "dark") el.classList.add(`theme-${id}`);
  }
}

/**
 * The theme while the user has chosen none: the system's colour-scheme preference picks a light
 * or a dark one. The bootstrap script (themeBootstrap.js) makes the same choice before the first
 * paint, so the first frame already shows the theme the page keeps.
 */
export const DEFAULT_LIGHT_THEME = "light";
export const DEFAULT_DARK_THEME = "one-dark-pro";

export function defaultTheme(): string {
  try {
    return window.matchMedia("(prefers-color-scheme: dark)").matches ? DEFAULT_DARK_THEME : DEFAULT_LIGHT_THEME;
  } catch {
    return DEFAULT_LIGHT_THEME;
  }
}

export function getInitialTheme(): string {
  try {
    const stored = window.localStorage.getItem(THEME_STORAGE_KEY);
    if (stored !== null && THEMES.some((t) => t.id === stored)) return stored;
  } catch {
    // An unreadable storage falls back to the default.
  }
  return defaultTheme();
}

export function saveTheme(id: string): void {
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, id);
  } catch {
    // Not stored; the theme still applies for this run.
  }
}

/** The theme after `id` in THEMES order, wrapping; an unknown id gives the first. */
export function nextThemeId(id: string): string {
  const index = THEMES.findIndex((t) => t.id === id);
  return THEMES[(index + 1) % THEMES.length].id;
}
