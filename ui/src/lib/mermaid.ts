// Mermaid is loaded on the first diagram, not with the start-up script.
type MermaidApi = typeof import("mermaid").default;

let pending: Promise<MermaidApi> | null = null;

function loadMermaid(): Promise<MermaidApi> {
  if (!pending) pending = import("mermaid").then((m) => m.default);
  return pending;
}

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
  });
  const { svg } = await mermaid.render(renderId, code);
  return svg;
}
