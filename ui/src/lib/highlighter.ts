// The one syntax highlighter of the page. Its module (grammars, themes, the regex engine) is kept
// out of the start-up script and loaded on the first request; every code block shares the instance.
import type { VornHighlighter } from "./highlighter-core";

export type { VornHighlighter } from "./highlighter-core";

export const LIGHT_CODE_THEME = "github-light";
export const DARK_CODE_THEME = "github-dark";

export const HIGHLIGHT_LANGUAGES = [
  "javascript", "typescript", "python", "rust", "go", "java", "c", "cpp", "csharp", "ruby", "php",
  "swift", "kotlin", "scala", "html", "css", "scss", "json", "yaml", "toml", "xml", "markdown",
  "sql", "bash", "shell", "powershell", "dockerfile", "graphql", "jsx", "tsx", "vue", "svelte",
] as const;

let instance: VornHighlighter | null = null;
let pending: Promise<VornHighlighter> | null = null;

/** The shared instance; created once. A failed creation is kept: later calls get the same failure. */
export function getHighlighter(): Promise<VornHighlighter> {
  if (instance) return Promise.resolve(instance);
  if (!pending) {
    pending = import("./highlighter-core")
      .then((m) => m.createVornHighlighter())
      .then((h) => {
        instance = h;
        return h;
      });
  }
  return pending;
}

/** The instance when it is ready, else null (no loading is started). */
export function readyHighlighter(): VornHighlighter | null {
  return instance;
}

export function codeThemeFor(darkMode: boolean): string {
  return darkMode ? DARK_CODE_THEME : LIGHT_CODE_THEME;
}
