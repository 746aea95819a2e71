// The highlighter's worker: creates the highlighter once and answers requests in the order they
// arrive, loading a language's grammars before its first request; a cancelled request that has
// not started is skipped.
import { createVornHighlighter, setLineTimeLimit, type LocalHighlighter } from "./highlighter-core";
import type { FromWorker, ToWorker } from "./highlighter";

const scope = self as unknown as { postMessage(m: FromWorker): void; onmessage: ((e: MessageEvent<ToWorker>) => void) | null };

const queue: Extract<ToWorker, { type: "highlight" }>[] = [];
const cancelled = new Set<number>();
let highlighter: LocalHighlighter | null = null;
let scheduled = false;

function run(steps: Iterator<void, string>): string {
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
  }
}

async function drain(): Promise<void> {
  const h = highlighter;
  if (!h) return;
  // One request per task, so cancels that arrive meanwhile are seen before the next one.
  const request = queue.shift();
  if (request && !cancelled.delete(request.id)) {
    const { id, code, language, theme } = request;
    try {
      let html: string;
      try {
        await h.loadLanguage(language);
        html = run(h.highlightSteps(code, language, theme));
      } catch {
        // A grammar that fails to load or on this text: plain text in the same theme.
        html = run(h.highlightSteps(code, "text", theme));
      }
      scope.postMessage({ type: "result", id, html });
    } catch (e) {
      scope.postMessage({ type: "error", id, message: e instanceof Error ? e.message : String(e) });
    }
  }
  scheduled = false;
  schedule();
}

function schedule(): void {
  if (scheduled || !highlighter || queue.length === 0) return;
  scheduled = true;
  setTimeout(() => void drain(), 0);
}

scope.onmessage = (event) => {
  const message = event.data;
  if (message.type === "highlight") {
    queue.push(message);
    schedule();
  } else if (message.type === "cancel") {
    if (queue.some((r) => r.id === message.id)) cancelled.add(message.id);
  }
};

setLineTimeLimit(5000);

createVornHighlighter().then(
  (h) => {
    highlighter = h;
    scope.postMessage({ type: "ready" });
    schedule();
  },
  (e) => scope.postMessage({ type: "failed", message: e instanceof Error ? e.message : String(e) }),
);
