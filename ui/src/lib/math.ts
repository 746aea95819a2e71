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
      // Every font of the typesetter now, while the page may still be small: the web view
      // styles the whole page again each time a web font arrives, which in a long document
      // drawn meanwhile would stall it for as long each time a formula first needs a font.
      document.fonts?.forEach((face) => {
        if (face.family.replace(/["']/g, "").startsWith("KaTeX") && face.status === "unloaded") void face.load().catch(() => {});
      });
      katex = m.renderMath;
      return katex;
    });
  }
  return pending;
}

export function readyKatex(): KatexRenderer | null {
  return katex;
}
