// Export of the rendered document to one standalone HTML file, and printing.
import { createElement, useLayoutEffect } from "react";
import { createRoot } from "react-dom/client";
import { commandBindings } from "@/lib/bindings";
import { IMAGE_ROUTE } from "@/lib/localPaths";
import { whenDocumentSettled } from "@/components/renderer/renderStatus";

/** Removed from the exported copy: the blocks' own controls mean nothing in a static file. */
const CONTROLS = "button, .copy-button, .collapse-button, script";

/** One trailing Markdown extension, any letter case. */
const MARKDOWN_EXTENSION = /\.(md|markdown|mdx)$/i;

/**
 * The whole stylesheet of an exported file: plain colours that follow the reader's light or dark
 * preference. A formula is shown by its MathML copy, which browsers draw themselves; the
 * typesetter's own drawing needs its stylesheet and fonts, which the file does not carry.
 */
export const EXPORT_CSS = `
    :root {
      --background: #ffffff;
      --foreground: #1a1a1a;
      --muted: #f4f4f5;
      --muted-foreground: #71717a;
      --border: #e4e4e7;
      --primary: #2563eb;
    }
    @media (prefers-color-scheme: dark) {
      :root {
        --background: #1a1a1a;
        --foreground: #fafafa;
        --muted: #27272a;
        --muted-foreground: #a1a1aa;
        --border: #3f3f46;
        --primary: #3b82f6;
      }
    }
    * {
      margin: 0;
      padding: 0;
      box-sizing: border-box;
    }
    body {
      font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, sans-serif;
      font-size: 16px;
      line-height: 1.6;
      color: var(--foreground);
      background-color: var(--background);
      padding: 2rem;
      max-width: 800px;
      margin: 0 auto;
    }
    h1, h2, h3, h4, h5, h6 {
      font-weight: 600;
      line-height: 1.3;
      margin-top: 1.5em;
      margin-bottom: 0.5em;
    }
    h1 {
      font-size: 2em;
      border-bottom: 1px solid var(--border);
      padding-bottom: 0.3em;
    }
    h2 {
      font-size: 1.5em;
      border-bottom: 1px solid var(--border);
      padding-bottom: 0.3em;
    }
    h3 {
      font-size: 1.25em;
    }
    h4 {
      font-size: 1em;
    }
    h5 {
      font-size: 0.875em;
    }
    h6 {
      font-size: 0.85em;
      color: var(--muted-foreground);
    }
    p, .paragraph {
      margin-bottom: 1em;
    }
    a {
      color: var(--primary);
      text-decoration: none;
    }
    a:hover {
      text-decoration: underline;
    }
    code {
      font-family: 'SF Mono', 'Monaco', 'Inconsolata', 'Fira Code', monospace;
      font-size: 0.9em;
      background-color: var(--muted);
      padding: 0.2em 0.4em;
      border-radius: 3px;
    }
    pre {
      background-color: var(--muted);
      padding: 1em;
      border-radius: 6px;
      overflow-x: auto;
      margin-bottom: 1em;
    }
    pre code {
      background: none;
      padding: 0;
      font-size: 0.875em;
    }
    blockquote {
      border-left: 4px solid var(--border);
      padding-left: 1em;
      margin: 1em 0;
      color: var(--muted-foreground);
    }
    ul, ol {
      margin-bottom: 1em;
      padding-left: 2em;
    }
    li {
      margin-bottom: 0.25em;
    }
    table {
      border-collapse: collapse;
      width: 100%;
      margin-bottom: 1em;
    }
    th, td {
      border: 1px solid var(--border);
      padding: 0.5em 1em;
      text-align: left;
    }
    th {
      background-color: var(--muted);
      font-weight: 600;
    }
    hr {
      border: none;
      border-top: 1px solid var(--border);
      margin: 2em 0;
    }
    img {
      max-width: 100%;
      height: auto;
    }
    .task-list-item {
      list-style: none;
      margin-left: -1.5em;
    }
    .task-list-item input[type="checkbox"] {
      margin-right: 0.5em;
    }
    .mermaid-container svg {
      max-width: 100%;
    }
    .katex-display {
      overflow-x: auto;
      padding: 1em 0;
    }
    .katex-html {
      display: none;
    }
    @media print {
      body {
        padding: 0;
        max-width: none;
      }
      pre {
        white-space: pre-wrap;
        word-wrap: break-word;
      }
      a {
        color: inherit;
        text-decoration: underline;
      }
    }
`;

/** Text as the browser writes a text node in HTML; quotes are left alone. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\u00a0/g, "&nbsp;");
}

/** "Notes.MD" → "Notes". */
export function stripMarkdownExtension(name: string): string {
  return name.replace(MARKDOWN_EXTENSION, "");
}

/** "guide.Markdown" → "guide.html"; a name without a Markdown ending is suggested unchanged. */
export function suggestedHtmlName(fileName: string): string {
  return fileName.replace(MARKDOWN_EXTENSION, ".html");
}

/**
 * The `file://` address of a local image the page shows through its own image route, so the
 * exported file still finds the picture on this machine; other addresses are kept.
 */
export function standaloneImageAddress(src: string): string {
  if (!src.startsWith(IMAGE_ROUTE)) return src;
  let path: string;
  try {
    path = decodeURIComponent(src.slice(IMAGE_ROUTE.length));
  } catch {
    return src;
  }
  if (!path.startsWith("/")) return src;
  return "file://" + path.split("/").map(encodeURIComponent).join("/");
}

/**
 * The cleaned copy of the content element: no controls, no run boxes of long documents (their
 * off-screen skipping belongs to the live view), no find marks, local images addressed as files.
 */
function cleanCopy(element: HTMLElement): HTMLElement {
  const copy = element.cloneNode(true) as HTMLElement;
  for (const control of copy.querySelectorAll(CONTROLS)) control.remove();
  for (const spacer of copy.querySelectorAll(".markdown-run-space")) spacer.remove();
  for (const run of copy.querySelectorAll(".markdown-run")) run.replaceWith(...run.childNodes);
  // Matches of an open find bar are the reader's marks, not the document's.
  for (const match of copy.querySelectorAll("mark.search-highlight")) match.replaceWith(...match.childNodes);
  copy.normalize();
  for (const image of copy.querySelectorAll("img[src]")) {
    const src = image.getAttribute("src") ?? "";
    const standalone = standaloneImageAddress(src);
    if (standalone !== src) image.setAttribute("src", standalone);
  }
  return copy;
}

/** The standalone HTML text of the rendered document, or "" without an element. */
export function buildExportHtml(title: string, element: HTMLElement | null | undefined): string {
  if (!element) return "";
  const body = cleanCopy(element).innerHTML;
  return [
    "<!DOCTYPE html>",
    '<html lang="en">',
    "<head>",
    '  <meta charset="UTF-8">',
    '  <meta name="viewport" content="width=device-width, initial-scale=1.0">',
    `  <title>${escapeHtml(title)}</title>`,
    `  <style>${EXPORT_CSS}</style>`,
    "</head>",
    "<body>",
    '  <article class="markdown-content">',
    `    ${body}`,
    "  </article>",
    "</body>",
    "</html>",
  ].join("\n");
}

/**
 * Resolves once the views have drawn what they were last told: a block hands its finished work
 * (a diagram, highlighted code) to its view as new state, which the view layer draws in a later
 * task. An update made now on a root of its own is drawn after those, so its drawing tells.
 */
function whenViewsDrawn(): Promise<void> {
  return new Promise((resolve) => {
    const root = createRoot(document.createElement("div"));
    function Probe() {
      useLayoutEffect(() => {
        resolve();
        setTimeout(() => root.unmount(), 0);
      }, []);
      return null;
    }
    root.render(createElement(Probe));
  });
}

/** The whole document in the page, every block finished and drawn. */
async function whenReadyToCopy(): Promise<void> {
  await whenDocumentSettled();
  await whenViewsDrawn();
}

/**
 * Writes the rendered document to a file chosen in the save dialog. True when it was saved;
 * false when there was nothing to export, the dialog was cancelled or the write failed.
 */
export async function exportToHtml(title: string, element: HTMLElement | null, fileName: string): Promise<boolean> {
  if (!element) return false;
  // A long document may not be completely drawn yet, nor every block typeset: the file needs all of it.
  await whenReadyToCopy();
  const text = buildExportHtml(title, element);
  if (text === "") return false;
  const result = await commandBindings.exportHtml(text, suggestedHtmlName(fileName));
  return result.status === "ok" && result.data !== null && result.data !== undefined;
}

let printing = false;

/**
 * Prints the whole document through the web view's print (the system print dialog). `title`
 * names the print job and the suggested PDF file.
 */
export async function printDocument(title?: string): Promise<void> {
  // A second request while the document is being readied would print the same thing twice.
  if (printing) return;
  printing = true;
  const pageTitle = document.title;
  try {
    // Paper shows every block: the rest of a long document drawn, every formula and diagram done.
    await whenReadyToCopy();
    // The printout's own title (its PDF metadata) is the page's title while it is made.
    if (title) document.title = title;
    const print = window.__VORN__?.webview?.print;
    if (print) await print(title);
    else window.print();
  } finally {
    document.title = pageTitle;
    printing = false;
  }
}
