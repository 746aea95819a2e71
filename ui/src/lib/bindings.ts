import type { MarkdownDocument } from "./types";

/** One message of a download's progress channel, in this order: Started, Progress..., Finished. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** An update the updater service offers; its methods act on exactly this offer. */
export interface UpdateHandle {
  version: string;
  currentVersion?: string;
  /** The release notes; absent, null or empty when there are none. */
  body?: string | null;
  date?: string | null;
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

/** The shell's page-side interface, defined before any page script runs. */
export interface VornBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(
    event: string,
    handler: (e: { event: string; payload: unknown }) => void,
  ): Promise<() => void>;
  app: { getVersion(): Promise<string>; getName(): Promise<string> };
  process: { exit(code?: number): Promise<void>; relaunch(): Promise<void> };
  opener: { openUrl(url: string): Promise<void> };
  /** Prints the page through the system print dialog; `title` names the job and the PDF file. */
  webview?: { print(title?: string): Promise<void> };
  takeDroppedPaths(): string[];
  /** Resolves to null when no newer release is offered. */
  updater?: { check(): Promise<UpdateHandle | null> };
}

declare global {
  interface Window {
    __VORN__?: VornBridge;
  }
}

export function getBridge(): VornBridge {
  const bridge = typeof window !== "undefined" ? window.__VORN__ : undefined;
  if (!bridge) throw new Error("The native bridge is not available");
  return bridge;
}

/** Raw command call: resolves with the answer, rejects with the native error string. */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return getBridge().invoke(command, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

/** Subscribes to a native event; resolves to the function that ends the subscription. */
export function listen<P = unknown>(event: string, handler: (payload: P) => void): Promise<() => void> {
  try {
    return getBridge().listen(event, (e) => handler(e.payload as P));
  } catch (e) {
    return Promise.reject(e);
  }
}

export type CommandResult<T> = { status: "ok"; data: T } | { status: "error"; error: string };

async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<CommandResult<T>> {
  try {
    return { status: "ok", data: await invoke<T>(command, args) };
  } catch (e) {
    // A failure of the call machinery itself is not a command answer.
    if (e instanceof Error) throw e;
    return { status: "error", error: e as string };
  }
}

export const commandBindings = {
  openFile: () => call<string | null>("open_file"),
  openUrl: (url: string) => call<null>("open_url", { url }),
  exportHtml: (content: string, defaultName: string) =>
    call<string | null>("export_html", { content, defaultName }),
  getPendingFiles: () => invoke<string[]>("get_pending_files"),
  parseMarkdown: (path: string) => call<MarkdownDocument>("parse_markdown", { path }),
  startWatching: (path: string) => call<null>("start_watching", { path }),
  stopWatching: (path: string) => call<null>("stop_watching", { path }),
};
