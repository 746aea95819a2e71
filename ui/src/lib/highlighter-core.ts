// The fine-grained highlighter core with the Oniguruma engine and two themes; each grammar is
// loaded on its first use. Runs in the highlighter's worker, or on the page's thread where there
// are no workers. The engine's WASM is a file of the page's own, compiled as it streams in: the
// inlined copy (a compressed base64 text in a script) costs the worker a script to parse, two
// copies to decode and some 15 MB more memory. Node (the unit tests) cannot fetch it, so there
// the inlined one serves.
import { createHighlighterCore, getTokenStyleObject, stringifyTokenStyle } from "shiki/core";
import type { GrammarState, HighlighterCore, LanguageRegistration, ThemedToken } from "shiki/core";
import { createOnigurumaEngine } from "shiki/engine/oniguruma";
import onigWasmUrl from "shiki/onig.wasm?url";
import { grammarsFor, KNOWN_LANGUAGES } from "./highlighter-languages";
import { afterNextTask } from "./nextTask";

// One dynamic import per grammar of ./highlighter-languages.ts, so that a grammar is fetched and
// compiled only when a block in its language (or in one that needs it) is first highlighted.
type GrammarModule = Promise<{ default: LanguageRegistration[] }>;
export const GRAMMAR_LOADERS: Readonly<Record<string, () => GrammarModule>> = {
  "c": () => import("shiki/langs/c.mjs"),
  "cpp": () => import("shiki/langs/cpp.mjs"),
  "cpp-macro": () => import("shiki/langs/cpp-macro.mjs"),
  "csharp": () => import("shiki/langs/csharp.mjs"),
  "css": () => import("shiki/langs/css.mjs"),
  "docker": () => import("shiki/langs/docker.mjs"),
  "glsl": () => import("shiki/langs/glsl.mjs"),
  "go": () => import("shiki/langs/go.mjs"),
  "graphql": () => import("shiki/langs/graphql.mjs"),
  "haml": () => import("shiki/langs/haml.mjs"),
  "html": () => import("shiki/langs/html.mjs"),
  "html-derivative": () => import("shiki/langs/html-derivative.mjs"),
  "java": () => import("shiki/langs/java.mjs"),
  "javascript": () => import("shiki/langs/javascript.mjs"),
  "json": () => import("shiki/langs/json.mjs"),
  "jsx": () => import("shiki/langs/jsx.mjs"),
  "kotlin": () => import("shiki/langs/kotlin.mjs"),
  "lua": () => import("shiki/langs/lua.mjs"),
  "markdown": () => import("shiki/langs/markdown.mjs"),
  "markdown-vue": () => import("shiki/langs/markdown-vue.mjs"),
  "php": () => import("shiki/langs/php.mjs"),
  "postcss": () => import("shiki/langs/postcss.mjs"),
  "powershell": () => import("shiki/langs/powershell.mjs"),
  "python": () => import("shiki/langs/python.mjs"),
  "regexp": () => import("shiki/langs/regexp.mjs"),
  "ruby": () => import("shiki/langs/ruby.mjs"),
  "rust": () => import("shiki/langs/rust.mjs"),
  "scala": () => import("shiki/langs/scala.mjs"),
  "scss": () => import("shiki/langs/scss.mjs"),
  "shellscript": () => import("shiki/langs/shellscript.mjs"),
  "sql": () => import("shiki/langs/sql.mjs"),
  "svelte": () => import("shiki/langs/svelte.mjs"),
  "swift": () => import("shiki/langs/swift.mjs"),
  "toml": () => import("shiki/langs/toml.mjs"),
  "tsx": () => import("shiki/langs/tsx.mjs"),
  "typescript": () => import("shiki/langs/typescript.mjs"),
  "vue": () => import("shiki/langs/vue.mjs"),
  "vue-directives": () => import("shiki/langs/vue-directives.mjs"),
  "vue-interpolations": () => import("shiki/langs/vue-interpolations.mjs"),
  "vue-sfc-style-variable-injection": () => import("shiki/langs/vue-sfc-style-variable-injection.mjs"),
  "xml": () => import("shiki/langs/xml.mjs"),
  "yaml": () => import("shiki/langs/yaml.mjs"),
};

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
  /** Names of the known grammars and their aliases (loaded or not). */
  readonly languages: ReadonlySet<string>;
  /**
   * Loads the grammar of `language` with the grammars it needs, once; a name no grammar has
   * needs nothing. Must have settled before highlightSteps is called for that language.
   */
  loadLanguage(language: string): Promise<void>;
  /** Names and aliases of the grammars loaded so far. */
  loadedLanguages(): readonly string[];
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

/** The stepwise highlighting on a given core; its language must be loaded. */
export function* steps(core: HighlighterCore, code: string, language: string, theme: string): Generator<void, string> {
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
    engine: createOnigurumaEngine(import.meta.env.MODE === "test" ? import("shiki/wasm") : fetch(onigWasmUrl)),
  });
  const loaded = new Set<string>();
  // One load at a time, each in one batch: the highlighter learns every grammar of the batch
  // (and so every injection into each) before it prepares any of them; grammars registered one
  // after another can miss an injection that arrives later (markdown's vue blocks, for one).
  let queue: Promise<void> = Promise.resolve();
  return {
    languages: KNOWN_LANGUAGES,
    loadLanguage(language) {
      const done = queue.then(async () => {
        const missing = grammarsFor(language).filter((name) => !loaded.has(name));
        if (missing.length === 0) return;
        const modules = await Promise.all(missing.map((name) => GRAMMAR_LOADERS[name]()));
        // Registering prepares the grammars synchronously, which takes long for the large ones:
        // in a task of its own, so the thread answers first what is waiting.
        await afterNextTask();
        await core.loadLanguage(...modules.map((m) => m.default));
        for (const name of missing) loaded.add(name);
      });
      // A load that failed is tried again by the next request for it.
      queue = done.catch(() => {});
      return done;
    },
    loadedLanguages: () => core.getLoadedLanguages(),
    highlightSteps: (code, language, theme) => steps(core, code, language, theme),
  };
}
