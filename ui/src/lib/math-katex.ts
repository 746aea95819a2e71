// Loaded lazily by ./math.ts: KaTeX and its stylesheet. The stylesheet is installed with the
// woff2 fonts only (the web view reads woff2), so the older formats are never bundled.
import katex from "katex";
import katexCss from "katex/dist/katex.min.css?raw";

const fontUrls = import.meta.glob<string>("/node_modules/katex/dist/fonts/*.woff2", {
  query: "?url",
  import: "default",
  eager: true,
});

export type KatexRenderer = (value: string, element: HTMLElement, displayMode: boolean) => void;

export const renderMath: KatexRenderer = (value, element, displayMode) => {
  katex.render(value, element, {
    displayMode,
    throwOnError: false,
    errorColor: "#ef4444",
    // Commands that would add links, images, classes, ids or styles are not carried out.
    trust: false,
    strict: false,
  });
};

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
