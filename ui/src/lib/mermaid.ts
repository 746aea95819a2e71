import DOMPurify from "dompurify";
import { FORBIDDEN_ATTRS, FORBIDDEN_TAGS, hardenPurifier } from "@/components/renderer/sanitize";

// Mermaid is loaded on the first diagram, not with the start-up script.
type MermaidApi = typeof import("mermaid").default;

let pending: Promise<MermaidApi> | null = null;

function loadMermaid(): Promise<MermaidApi> {
  if (!pending) {
    // Mermaid cleans the HTML of labels with the shared sanitiser: the document's rules hold
    // there too. Labels are drawn into the page while the diagram is measured, so what they
    // would load has to go before that, not from the finished picture.
    hardenPurifier(DOMPurify);
    pending = import("mermaid").then((m) => m.default);
  }
  return pending;
}

// Pictures in labels fetch as soon as the diagram is measured, with no click: they go, as do
// style sheets (Mermaid's own default) and everything a document's raw HTML may not carry.
export const LABEL_PURIFY_CONFIG = {
  FORBID_TAGS: [...FORBIDDEN_TAGS, "img", "image", "picture"],
  FORBID_ATTR: FORBIDDEN_ATTRS,
};

/**
 * Renders a diagram source under the given element id and yields the SVG markup. The global
 * configuration is set before every render, so renders under different dark flags never mix.
 * Callers run one render at a time (Mermaid keeps global state while rendering).
 */
export async function renderDiagram(renderId: string, code: string, darkMode: boolean): Promise<string> {
  const mermaid = await loadMermaid();
  mermaid.initialize({
    startOnLoad: false,
    theme: darkMode ? "dark" : "default",
    securityLevel: "strict",
    // A failed render throws instead of drawing Mermaid's own error picture into the page.
    suppressErrorRendering: true,
    dompurifyConfig: LABEL_PURIFY_CONFIG,
  });
  const { svg } = await mermaid.render(renderId, code);
  return scaleWithText(svg);
}

/**
 * Mermaid caps a diagram's width at its natural size in pixels. The cap moves to a box around
 * the drawing, in em of the surrounding text (16px at 100 %), so that it follows the viewer's zoom
 * like every other size of the document; the drawing fills the box and scales with it. (The
 * drawing's own em would not do: Mermaid's stylesheet fixes its font size.)
 */
export function scaleWithText(svg: string): string {
  const cap = /^(<svg\b[^>]*?\bstyle="[^"]*?max-width:\s*)(\d+(?:\.\d+)?)px/.exec(svg);
  if (!cap) return svg;
  const width = Number(cap[2]) / 16;
  const drawing = cap[1] + "100%" + svg.slice(cap[0].length);
  return `<div class="mermaid-scale" style="width: ${width}em; max-width: 100%">${drawing}</div>`;
}
