// The fine-grained highlighter core with the Oniguruma engine (its WASM is inlined into the
// chunk, so nothing is fetched from outside), two themes and the listed grammars. Runs in the
// highlighter's worker, or on the page's thread where there are no workers.
import { createHighlighterCore, getTokenStyleObject, stringifyTokenStyle } from "shiki/core";
import type { GrammarState, HighlighterCore, ThemedToken } from "shiki/core";
import { createOnigurumaEngine } from "shiki/engine/oniguruma";
import { afterNextTask } from "./nextTask";

// Each grammar is its own dynamic import, evaluated in its own task. The list mirrors
// HIGHLIGHT_LANGUAGES in ./highlighter.ts.
const LANGUAGE_LOADERS = [
  () => import("shiki/langs/javascript.mjs"),
  () => import("shiki/langs/typescript.mjs"),
  () => import("shiki/langs/python.mjs"),
  () => import("shiki/langs/rust.mjs"),
  () => import("shiki/langs/go.mjs"),
  () => import("shiki/langs/java.mjs"),
  () => import("shiki/langs/c.mjs"),
  () => import("shiki/langs/cpp.mjs"),
  () => import("shiki/langs/csharp.mjs"),
  () => import("shiki/langs/ruby.mjs"),
  () => import("shiki/langs/php.mjs"),
  () => import("shiki/langs/swift.mjs"),
  () => import("shiki/langs/kotlin.mjs"),
  () => import("shiki/langs/scala.mjs"),
  () => import("shiki/langs/html.mjs"),
  () => import("shiki/langs/css.mjs"),
  () => import("shiki/langs/scss.mjs"),
  () => import("shiki/langs/json.mjs"),
  () => import("shiki/langs/yaml.mjs"),
  () => import("shiki/langs/toml.mjs"),
  () => import("shiki/langs/xml.mjs"),
  () => import("shiki/langs/markdown.mjs"),
  () => import("shiki/langs/sql.mjs"),
  () => import("shiki/langs/bash.mjs"),
  () => import("shiki/langs/shell.mjs"),
  () => import("shiki/langs/powershell.mjs"),
  () => import("shiki/langs/dockerfile.mjs"),
  () => import("shiki/langs/graphql.mjs"),
  () => import("shiki/langs/jsx.mjs"),
  () => import("shiki/langs/tsx.mjs"),
  () => import("shiki/langs/vue.mjs"),
  () => import("shiki/langs/svelte.mjs"),
];

// A piece of a long block is tokenised per step so that no single step runs long; the grammar
// state carries over between pieces, so the result equals tokenising the whole text at once.
// The piece size follows the measured speed, aiming at a few milliseconds per step.
const STEP_CHARS = 6000;
const STEP_TARGET_MS = 6;
let stepLines = 24;
// Lines longer than this stay uncoloured: tokenising minified code can take seconds per line.
const MAX_LINE_LENGTH = 20000;
// Past this a line's remaining text is left uncoloured. On the page's thread it bounds a step;
// the worker raises it, since a grammar's first use (and the engine's warm-up) can take longer
// and the page does not wait there.
let lineTimeLimitMs = 100;

export function setLineTimeLimit(ms: number): void {
  lineTimeLimitMs = ms;
}

export interface LocalHighlighter {
  /** Names of the loaded grammars and their aliases. */
  readonly languages: ReadonlySet<string>;
  /**
   * Highlights in steps: each call of next() does a bounded piece of work; the iterator's return
   * value is the HTML (one pre holding a code element with one span per line).
   */
  highlightSteps(code: string, language: string, theme: string): Iterator<void, string>;
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) =>
    c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : c === '"' ? "&quot;" : "&#39;",
  );
}

function tokenHtml(token: ThemedToken): string {
  const style = token.htmlStyle ?? getTokenStyleObject(token);
  const css = stringifyTokenStyle(style);
  const text = escapeHtml(token.content);
  return css ? `<span style="${escapeHtml(css)}">${text}</span>` : `<span>${text}</span>`;
}

function* steps(core: HighlighterCore, code: string, language: string, theme: string): Generator<void, string> {
  const lines = code.split(/\r\n|\r|\n/);
  const out: string[] = [];
  let grammarState: GrammarState | undefined;
  let fg = "";
  let bg = "";
  let themeName = theme;
  const plain = language === "text";
  for (let i = 0; i < lines.length; ) {
    let end = i;
    let size = 0;
    while (end < lines.length && (end === i || (end - i < stepLines && size + lines[end].length < STEP_CHARS))) {
      size += lines[end].length + 1;
      end++;
    }
    const piece = lines.slice(i, end).join("\n");
    const started = performance.now();
    const result = core.codeToTokens(piece, {
      lang: language,
      theme,
      tokenizeMaxLineLength: MAX_LINE_LENGTH,
      tokenizeTimeLimit: lineTimeLimitMs,
      ...(grammarState && !plain ? { grammarState } : {}),
    });
    const took = performance.now() - started;
    if (end - i >= stepLines || took > STEP_TARGET_MS) {
      const scaled = took > 0 ? ((end - i) * STEP_TARGET_MS) / took : stepLines * 2;
      stepLines = Math.max(4, Math.min(400, Math.round((stepLines + scaled) / 2)));
    }
    grammarState = result.grammarState;
    fg = result.fg ?? fg;
    bg = result.bg ?? bg;
    themeName = result.themeName ?? themeName;
    for (const line of result.tokens) out.push(`<span class="line">${line.map(tokenHtml).join("")}</span>`);
    i = end;
    if (i < lines.length) yield;
  }
  const style = `background-color:${bg};color:${fg}`;
  return `<pre class="shiki ${escapeHtml(themeName)}" style="${escapeHtml(style)}" tabindex="0"><code>${out.join("\n")}</code></pre>`;
}


export async function createVornHighlighter(): Promise<LocalHighlighter> {
  const core = await createHighlighterCore({
    themes: [import("shiki/themes/github-light.mjs"), import("shiki/themes/github-dark.mjs")],
    langs: [],
    engine: createOnigurumaEngine(import("shiki/wasm")),
  });
  // Registering a grammar prepares it synchronously, and the large ones take long; all of them in
  // one call would block the page for seconds. One grammar (with what it embeds) per task instead.
  const modules = LANGUAGE_LOADERS.map((load) => load());
  for (const module of modules) {
    const { default: grammars } = await module;
    await afterNextTask();
    await core.loadLanguage(grammars);
  }
  const languages = new Set(core.getLoadedLanguages());
  return {
    languages,
    highlightSteps: (code, language, theme) => steps(core, code, language, theme),
  };
}
