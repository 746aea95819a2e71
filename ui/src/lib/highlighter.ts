// The one syntax highlighter of the page, created on the first request and shared by every code
// block. It runs in a worker: tokenising is slow on the web view's regex engine (and the first
// use of a grammar compiles all of its patterns), so off the page's thread it never makes the page
// stutter. The worker's module (themes, the engine with its inlined WASM) is bundled apart from
// the start-up script and fetched from the page's own files; each grammar is a file of its own,
// fetched by the worker when a block first asks for its language. Which names are known needs no
// grammar (./highlighter-languages.ts).
import type { LocalHighlighter } from "./highlighter-core";
import { KNOWN_LANGUAGES } from "./highlighter-languages";

export const LIGHT_CODE_THEME = "github-light";
export const DARK_CODE_THEME = "github-dark";

// The languages offered, each with the grammars it embeds: the table of ./highlighter-languages.ts
// holds their grammars, and its test checks it against this list.
export const HIGHLIGHT_LANGUAGES = [
  "javascript", "typescript", "python", "rust", "go", "java", "c", "cpp", "csharp", "ruby", "php",
  "swift", "kotlin", "scala", "html", "css", "scss", "json", "yaml", "toml", "xml", "markdown",
  "sql", "bash", "shell", "powershell", "dockerfile", "graphql", "jsx", "tsx", "vue", "svelte",
] as const;

export interface HighlightRequest {
  readonly result: Promise<string>;
  cancel(): void;
}

/** Highlighting in a worker: one request per block. */
export interface RemoteHighlighter {
  readonly languages: ReadonlySet<string>;
  highlight(code: string, language: string, theme: string): HighlightRequest;
}

export type VornHighlighter = RemoteHighlighter | LocalHighlighter;

export function isRemote(h: VornHighlighter): h is RemoteHighlighter {
  return "highlight" in h;
}

let instance: VornHighlighter | null = null;
let pending: Promise<VornHighlighter> | null = null;

// Messages of the worker protocol (see ./highlighter-worker.ts).
export type ToWorker =
  | { type: "highlight"; id: number; code: string; language: string; theme: string }
  | { type: "cancel"; id: number };
export type FromWorker =
  | { type: "ready" }
  | { type: "failed"; message: string }
  | { type: "result"; id: number; html: string }
  | { type: "error"; id: number; message: string };

function startWorker(): Promise<RemoteHighlighter> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./highlighter-worker.ts", import.meta.url), { type: "module" });
    const waiting = new Map<number, { resolve: (html: string) => void; reject: (e: Error) => void }>();
    let nextId = 0;
    let ready = false;
    const post = (message: ToWorker) => worker.postMessage(message);
    const remote: RemoteHighlighter = {
      languages: KNOWN_LANGUAGES,
      highlight(code, language, theme) {
        const id = ++nextId;
        const result = new Promise<string>((res, rej) => waiting.set(id, { resolve: res, reject: rej }));
        post({ type: "highlight", id, code, language, theme });
        return {
          result,
          cancel() {
            if (!waiting.delete(id)) return;
            post({ type: "cancel", id });
          },
        };
      },
    };
    worker.onmessage = (event: MessageEvent<FromWorker>) => {
      const message = event.data;
      if (message.type === "ready") {
        ready = true;
        resolve(remote);
      } else if (message.type === "failed") {
        reject(new Error(message.message));
        worker.terminate();
      } else {
        const entry = waiting.get(message.id);
        if (!entry) return;
        waiting.delete(message.id);
        if (message.type === "result") entry.resolve(message.html);
        else entry.reject(new Error(message.message));
      }
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      const error = new Error(`Highlighter worker failed: ${event.message || "unknown error"}`);
      if (!ready) reject(error);
      for (const entry of waiting.values()) entry.reject(error);
      waiting.clear();
    };
  });
}

function startLocal(): Promise<LocalHighlighter> {
  return import("./highlighter-core").then((m) => m.createVornHighlighter());
}

/** The shared instance; created once. A failed creation is kept: later calls get the same failure. */
export function getHighlighter(): Promise<VornHighlighter> {
  if (instance) return Promise.resolve(instance);
  if (!pending) {
    const useWorker = typeof Worker !== "undefined" && import.meta.env.MODE !== "test";
    pending = (useWorker ? startWorker() : startLocal()).then((h) => {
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
