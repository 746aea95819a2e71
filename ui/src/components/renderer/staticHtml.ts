// The document as HTML text, for the web view's own parser to insert in a few large steps: far
// cheaper than building the same elements one by one through the view layer. The markup is the
// same, element for element, as the view layer's rendering in ./NodeRenderer.tsx (a test holds
// the two together). What needs behaviour or later work is marked in the text and picked up
// after insertion (see ./liveMarks.ts): in-document links, footnote references, task checkboxes,
// formulas, raw HTML, and the code and diagram blocks that come to life near the viewport.
import type { AstNode, NodeOf, TableAlignment } from "@/lib/types";
import { imageSource } from "@/lib/localPaths";
import { isBlockHtml } from "./sanitize";
import { codeBlockMarkup } from "./codeBlockMarkup";

export type LiveMark =
  | { kind: "fragment" }
  | { kind: "footnote"; label: string }
  | { kind: "checkbox"; checked: boolean }
  | { kind: "math"; value: string; displayMode: boolean }
  | { kind: "html"; value: string; documentPath: string | null }
  | { kind: "code"; node: NodeOf<"CodeBlock">; path: string }
  | { kind: "mermaid"; node: NodeOf<"Mermaid">; path: string };

// The marking attribute carries a name no document can guess, so raw HTML cannot forge a mark.
const NONCE = Math.random().toString(36).slice(2, 10).replace(/[^a-z0-9]/g, "x") || "x";
export const MARK_ATTRIBUTE = `data-vorn-${NONCE}`;

export interface HtmlBuild {
  out: string[];
  marks: LiveMark[];
  /** The collapse flag code blocks start with. */
  collapsed: boolean;
  /** The document's path: images beside it resolve against its folder. */
  documentPath: string | null;
}

export function newBuild(collapsed: boolean, documentPath: string | null = null): HtmlBuild {
  return { out: [], marks: [], collapsed, documentPath };
}

const ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "\r": "&#13;" };

/**
 * Text as the parser reads it back unchanged: markup characters as references, and carriage
 * returns too (the parser would turn them into line feeds).
 */
export function escapeHtml(value: string): string {
  return /[&<>"\r]/.test(value) ? value.replace(/[&<>"\r]/g, (c) => ESCAPES[c]) : value;
}

function mark(b: HtmlBuild, m: LiveMark): string {
  b.marks.push(m);
  return ` ${MARK_ATTRIBUTE}="${b.marks.length - 1}"`;
}

function isBlankParagraph(children: readonly AstNode[]): boolean {
  for (const child of children) {
    if (child.type !== "Text" || child.data.value.trim() !== "") return false;
  }
  return true;
}

function titleAttr(title: string | null | undefined): string {
  return title === null || title === undefined ? "" : ` title="${escapeHtml(title)}"`;
}

function children(b: HtmlBuild, nodes: readonly AstNode[], path: string): void {
  for (let i = 0; i < nodes.length; i++) node(b, nodes[i], `${path}/${i}`);
}

function wrap(b: HtmlBuild, tag: string, nodes: readonly AstNode[], path: string, attrs = ""): void {
  b.out.push(`<${tag}${attrs}>`);
  children(b, nodes, path);
  b.out.push(`</${tag}>`);
}

function listItem(b: HtmlBuild, n: NodeOf<"ListItem">, path: string): void {
  const { children: kids, checked } = n.data;
  const task = checked !== null && checked !== undefined;
  b.out.push(task ? '<li class="task-list-item">' : "<li>");
  if (task) {
    b.out.push(
      `<input type="checkbox"${checked ? " checked" : ""} readonly="" style="margin-right: 0.5em;"${mark(b, { kind: "checkbox", checked })}>`,
    );
  }
  // A lone paragraph is unwrapped: its inline content goes straight into the item.
  if (kids.length === 1 && kids[0].type === "Paragraph") children(b, kids[0].data.children, `${path}/0`);
  else children(b, kids, path);
  b.out.push("</li>");
}

const ALIGN: Record<TableAlignment, string> = {
  None: "",
  Left: ' style="text-align: left;"',
  Center: ' style="text-align: center;"',
  Right: ' style="text-align: right;"',
};

function row(b: HtmlBuild, r: AstNode, path: string, header: boolean, alignments: readonly TableAlignment[]): void {
  if (r?.type !== "TableRow") {
    node(b, r, path);
    return;
  }
  const cells = r.data.children;
  b.out.push("<tr>");
  for (let i = 0; i < cells.length; i++) {
    const cell = cells[i];
    if (cell?.type !== "TableCell") {
      node(b, cell, `${path}/${i}`);
      continue;
    }
    const tag = header ? "th" : "td";
    wrap(b, tag, cell.data.children, `${path}/${i}`, ALIGN[alignments[i]] ?? "");
  }
  b.out.push("</tr>");
}

// The first row of a table is its header by definition; each column keeps the alignment its
// delimiter row asks for. The box around the table scrolls a table wider than the text column.
function table(b: HtmlBuild, n: NodeOf<"Table">, path: string): void {
  const { alignments, children: rows } = n.data;
  b.out.push('<div class="table-scroll"><table>');
  if (rows.length > 0) {
    b.out.push("<thead>");
    row(b, rows[0], `${path}/0`, true, alignments);
    b.out.push("</thead>");
  }
  if (rows.length > 1) {
    b.out.push("<tbody>");
    for (let i = 1; i < rows.length; i++) row(b, rows[i], `${path}/${i}`, false, alignments);
    b.out.push("</tbody>");
  }
  b.out.push("</table></div>");
}

/** Appends the markup of one node (and everything below it); `path` names its place. */
export function node(b: HtmlBuild, n: AstNode, path: string): void {
  switch (n?.type) {
    case "Document":
      children(b, n.data.children, path);
      return;
    case "Heading": {
      const level = Math.min(6, Math.max(1, n.data.level));
      wrap(b, `h${level}`, n.data.children, path, ` id="${escapeHtml(n.data.id)}"`);
      return;
    }
    case "Paragraph":
      if (isBlankParagraph(n.data.children)) return;
      wrap(b, "div", n.data.children, path, ' class="paragraph"');
      return;
    case "Text":
      b.out.push(escapeHtml(n.data.value));
      return;
    case "Emphasis":
      wrap(b, "em", n.data.children, path);
      return;
    case "Strong":
      wrap(b, "strong", n.data.children, path);
      return;
    case "Strikethrough":
      wrap(b, "del", n.data.children, path);
      return;
    case "Superscript":
      wrap(b, "sup", n.data.children, path);
      return;
    case "CodeBlock":
      b.out.push(
        `<div class="code-block-container"${mark(b, { kind: "code", node: n, path })}>`,
        codeBlockMarkup(n.data.language, n.data.code.trim(), b.collapsed),
        "</div>",
      );
      return;
    case "InlineCode":
      b.out.push(`<code>${escapeHtml(n.data.value)}</code>`);
      return;
    case "Math": {
      const { value, display_mode: displayMode } = n.data;
      const tag = displayMode ? "div" : "span";
      // Until it is typeset the source shows.
      b.out.push(
        `<${tag} class="${displayMode ? "math-display" : "math-inline"}"${mark(b, { kind: "math", value, displayMode })}>${escapeHtml(value)}</${tag}>`,
      );
      return;
    }
    case "Mermaid":
      b.out.push(
        `<div class="mermaid-container"${mark(b, { kind: "mermaid", node: n, path })}><div class="mermaid-placeholder"></div></div>`,
      );
      return;
    case "BlockQuote":
      wrap(b, "blockquote", n.data.children, path);
      return;
    case "List": {
      const { ordered, start, children: items } = n.data;
      // A bullet list carries start 1; the attribute changes nothing visible there.
      const startAttr = start === null || start === undefined ? "" : ` start="${escapeHtml(String(start))}"`;
      wrap(b, ordered ? "ol" : "ul", items, path, startAttr);
      return;
    }
    case "ListItem":
      listItem(b, n, path);
      return;
    case "Link": {
      const { url, title, children: kids } = n.data;
      if (url.startsWith("#")) {
        wrap(b, "a", kids, path, ` href="${escapeHtml(url)}"${titleAttr(title)}${mark(b, { kind: "fragment" })}`);
      } else {
        wrap(b, "a", kids, path, ` href="${escapeHtml(url)}"${titleAttr(title)} target="_blank" rel="noopener noreferrer"`);
      }
      return;
    }
    case "Image": {
      const { url, alt, title } = n.data;
      b.out.push(`<img alt="${escapeHtml(alt)}"${titleAttr(title)} src="${escapeHtml(imageSource(url, b.documentPath))}">`);
      return;
    }
    case "Table":
      table(b, n, path);
      return;
    case "TableRow":
      wrap(b, "tr", n.data.children, path);
      return;
    case "TableCell":
      wrap(b, "td", n.data.children, path);
      return;
    case "ThematicBreak":
      b.out.push("<hr>");
      return;
    case "SoftBreak":
      b.out.push(" ");
      return;
    case "HardBreak":
      b.out.push("<br>");
      return;
    case "Html": {
      // Inserted on its own after the rest, as the inner HTML of its element: parsed inside the
      // whole run, markup such as a list item would close the elements around it.
      const tag = isBlockHtml(n.data.value) ? "div" : "span";
      b.out.push(`<${tag}${mark(b, { kind: "html", value: n.data.value, documentPath: b.documentPath })}></${tag}>`);
      return;
    }
    case "FootnoteReference": {
      const { label } = n.data;
      b.out.push(`<sup><a href="#fn-${escapeHtml(label)}"${mark(b, { kind: "footnote", label })}>[${escapeHtml(label)}]</a></sup>`);
      return;
    }
    case "FootnoteDefinition": {
      const { label, children: kids } = n.data;
      b.out.push(`<div id="fn-${escapeHtml(label)}" class="footnote"><sup>${escapeHtml(label)}</sup>`);
      children(b, kids, path);
      b.out.push("</div>");
      return;
    }
    default:
      console.warn("Unknown node type:", (n as { type?: unknown } | null)?.type);
  }
}
