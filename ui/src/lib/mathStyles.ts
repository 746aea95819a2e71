// The typesetter's stylesheet, on the page from the start: installed only once the typesetter
// had loaded, it made the web view style the whole page again, then as long as a long document
// had been drawn meanwhile (100–150 ms for 5 MB). Its rules match only inside formulas, and its
// fonts load only when asked for. Woff2 only (the web view reads woff2), so the older formats are
// never bundled.
import katexCss from "katex/dist/katex.min.css?raw";

const fontUrls = import.meta.glob<string>("/node_modules/katex/dist/fonts/*.woff2", {
  query: "?url",
  import: "default",
  eager: true,
});

/** The stylesheet with every font reference pointed at the bundled woff2 file. */
export function katexStylesheet(css: string = katexCss): string {
  const byName = new Map<string, string>();
  for (const [path, url] of Object.entries(fontUrls)) byName.set(path.slice(path.lastIndexOf("/") + 1), url);
  return css.replace(/src:([^;}]*)/g, (whole, sources: string) => {
    const woff2 = /url\(["']?(?:[^)"']*\/)?([^/)"']+\.woff2)["']?\)\s*format\(["']woff2["']\)/.exec(sources);
    const url = woff2 && byName.get(woff2[1]);
    return url ? `src:url(${JSON.stringify(url)}) format("woff2")` : whole;
  });
}

let installed = false;

export function installKatexStyles(): void {
  if (installed || typeof document === "undefined") return;
  installed = true;
  const style = document.createElement("style");
  style.dataset.katex = "";
  style.textContent = katexStylesheet();
  document.head.appendChild(style);
}

let fontsAsked = false;

/**
 * Every font of the typesetter, asked for once, early (the start-up asks after its first frame):
 * each arrival makes the web view style and lay out the page again, which costs least while
 * little of a document is drawn (once a long one was drawn, 200–300 ms each time).
 */
export function loadMathFonts(): void {
  if (fontsAsked || typeof document === "undefined") return;
  fontsAsked = true;
  document.fonts?.forEach((face) => {
    if (face.family.replace(/["']/g, "").startsWith("KaTeX") && face.status === "unloaded") void face.load().catch(() => {});
  });
}
