// KaTeX is loaded on the first formula, not with the start-up script.
import type { KatexRenderer } from "./math-katex";
import { installKatexStyles, loadMathFonts } from "./mathStyles";

export type { KatexRenderer } from "./math-katex";

let katex: KatexRenderer | null = null;
let pending: Promise<KatexRenderer> | null = null;

export function loadKatex(): Promise<KatexRenderer> {
  if (katex) return Promise.resolve(katex);
  if (!pending) {
    // Both are the start-up's; here for a page that formulas reach first.
    installKatexStyles();
    loadMathFonts();
    pending = import("./math-katex").then((m) => {
      katex = m.renderMath;
      return katex;
    });
  }
  return pending;
}

export function readyKatex(): KatexRenderer | null {
  return katex;
}
