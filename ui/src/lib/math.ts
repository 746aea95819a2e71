// KaTeX is loaded on the first formula, not with the start-up script.
import type { KatexRenderer } from "./math-katex";

export type { KatexRenderer } from "./math-katex";

let katex: KatexRenderer | null = null;
let pending: Promise<KatexRenderer> | null = null;

export function loadKatex(): Promise<KatexRenderer> {
  if (katex) return Promise.resolve(katex);
  if (!pending) {
    pending = import("./math-katex").then((m) => {
      m.installKatexStyles();
      katex = m.renderMath;
      return katex;
    });
  }
  return pending;
}

export function readyKatex(): KatexRenderer | null {
  return katex;
}
