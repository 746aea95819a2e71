import type { VornBridge } from "@/lib/bindings";

type Handler = (args: Record<string, unknown>) => unknown;

export interface MockBridge {
  bridge: VornBridge;
  /** Every command call, in order. */
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  /** Answer a command: the handler's value resolves, a thrown value rejects unchanged. */
  on(command: string, handler: Handler): void;
  /** Deliver a native event to its current listeners. */
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  droppedPaths: string[];
  /** The titles of the prints the page asked for, in order. */
  printed: Array<string | undefined>;
}

/** A stand-in for the shell's page-side interface, installed as window.__VORN__. */
export function installMockBridge(): MockBridge {
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  const calls: MockBridge["calls"] = [];
  const mock: MockBridge = {
    calls,
    droppedPaths: [],
    printed: [],
    on: (command, handler) => void handlers.set(command, handler),
    emit: (event, payload = null) => {
      for (const l of [...(listeners.get(event) ?? [])]) l({ event, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    bridge: {
      invoke: async (command, args = {}) => {
        calls.push({ command, args });
        const handler = handlers.get(command);
        if (!handler) return null;
        return handler(args);
      },
      listen: async (event, handler) => {
        const set = listeners.get(event) ?? new Set();
        listeners.set(event, set);
        set.add(handler);
        return () => void set.delete(handler);
      },
      app: { getVersion: async () => "1.0.5", getName: async () => "Vorn" },
      process: { exit: async () => {}, relaunch: async () => {} },
      opener: { openUrl: async () => {} },
      webview: { print: async (title?: string) => void mock.printed.push(title) },
      takeDroppedPaths: () => mock.droppedPaths.splice(0),
    },
  };
  window.__VORN__ = mock.bridge;
  return mock;
}

/** A deferred answer, to hold a command open while a test looks at the state in between. */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function sampleDocument(title = "Title") {
  return {
    frontmatter: null,
    content: [
      { type: "Heading" as const, data: { level: 1, id: "title", children: [{ type: "Text" as const, data: { value: title } }] } },
    ],
    toc: [{ id: "title", text: title, level: 1 }],
    stats: {
      word_count: 1,
      char_count: 5,
      reading_time_mins: 1,
      code_block_count: 0,
      heading_count: 1,
      paragraph_count: 0,
      image_count: 0,
      link_count: 0,
      table_count: 0,
    },
  };
}
