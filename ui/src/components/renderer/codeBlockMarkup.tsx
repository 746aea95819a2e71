// The markup a code block shows before it comes to life (see ./staticHtml.ts): the block view's
// own frame, drawn once per variant into a detached element with marker texts, which are then
// replaced by each block's escaped values. So it cannot drift from what the block view draws.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { CodeBlockFrame } from "@/components/blocks/CodeBlockView";
import { escapeHtml } from "./staticHtml";

// Private-use characters: they never stand in the frame's own markup.
const LANGUAGE = "\uE000";
const TEXT = "\uE001";
const MARKERS = /[\uE000-\uE003]/;

interface Template {
  /** Literal markup and, between them, which value goes there. */
  parts: string[];
  slots: string[];
}

const templates = new Map<string, Template>();

function draw(hasLanguage: boolean, collapsed: boolean): Template {
  const host = document.createElement("div");
  const root = createRoot(host);
  // The line count and the preview line come from the text; they are replaced by markers too.
  flushSync(() =>
    root.render(
      <CodeBlockFrame language={hasLanguage ? LANGUAGE : null} text={TEXT} collapsed={collapsed} copied={false} html={null} />,
    ),
  );
  const html = host.innerHTML.replace("1 lines", "\uE002 lines").replace(`${TEXT}...`, "\uE003...");
  root.unmount();
  const parts: string[] = [];
  const slots: string[] = [];
  let rest = html;
  for (let m = MARKERS.exec(rest); m; m = MARKERS.exec(rest)) {
    parts.push(rest.slice(0, m.index));
    slots.push(m[0]);
    rest = rest.slice(m.index + 1);
  }
  parts.push(rest);
  return { parts, slots };
}

/** Draws the templates now: drawing them inside the view layer's own work is not allowed. */
export function prepareCodeBlockMarkup(): void {
  for (const hasLanguage of [false, true])
    for (const collapsed of [false, true]) {
      const key = `${hasLanguage}:${collapsed}`;
      if (!templates.has(key)) templates.set(key, draw(hasLanguage, collapsed));
    }
}

/** The inner markup of a code block's container; `text` is the trimmed code. */
export function codeBlockMarkup(language: string | null, text: string, collapsed: boolean): string {
  const hasLanguage = !!language;
  let t = templates.get(`${hasLanguage}:${collapsed}`);
  if (!t) {
    prepareCodeBlockMarkup();
    t = templates.get(`${hasLanguage}:${collapsed}`)!;
  }
  let out = t.parts[0];
  for (let i = 0; i < t.slots.length; i++) {
    const slot = t.slots[i];
    const value =
      slot === LANGUAGE
        ? escapeHtml(language ?? "")
        : slot === TEXT
          ? escapeHtml(text)
          : slot === "\uE002"
            ? String(text.split("\n").length)
            : escapeHtml(text.split("\n", 1)[0]);
    out += value + t.parts[i + 1];
  }
  return out;
}
