import "@/lib/highlighter.testing";
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import type { AstNode, MarkdownDocument } from "@/lib/types";
import { resetWorkQueue } from "@/components/blocks/workQueue";
import { useUiStore } from "@/stores/uiStore";
import { DocumentView } from "./DocumentView";
import { renderNode } from "./NodeRenderer";
import { DocumentPathContext } from "./documentPath";
import { whenDocumentSettled } from "./renderStatus";

// The page draws documents from markup text (./staticHtml.ts); the view-layer rendering of
// ./NodeRenderer.tsx is the reference. Every kind, nested, escaped, with raw HTML, footnotes
// and links, must come out as the same elements with the same attributes and text both ways.

// The sanitiser needs a real browser DOM; both paths get the same stand-in.
vi.mock("./sanitize", async (importOriginal) => {
  const real = await importOriginal<typeof import("./sanitize")>();
  return { ...real, sanitizeHtml: vi.fn((v: string) => v.replace(/<script>.*?<\/script>/g, "")) };
});

afterEach(() => {
  cleanup();
  resetWorkQueue();
  useUiStore.setState({ allCodeCollapsed: false });
});

const text = (value: string): AstNode => ({ type: "Text", data: { value } });
const para = (...children: AstNode[]): AstNode => ({ type: "Paragraph", data: { children } });
const item = (checked: boolean | null, ...children: AstNode[]): AstNode => ({ type: "ListItem", data: { children, checked } });
const list = (ordered: boolean, start: number | null, ...children: AstNode[]): AstNode => ({
  type: "List",
  data: { ordered, start, children },
});
const cell = (...children: AstNode[]): AstNode => ({ type: "TableCell", data: { children } });
const row = (...children: AstNode[]): AstNode => ({ type: "TableRow", data: { children } });

function doc(content: AstNode[]): MarkdownDocument {
  return {
    frontmatter: null,
    content,
    toc: [],
    stats: {
      word_count: 0, char_count: 0, reading_time_mins: 1, code_block_count: 0, heading_count: 0,
      paragraph_count: 0, image_count: 0, link_count: 0, table_count: 0,
    },
  };
}

/** Elements, attributes (in any order) and text, with adjacent text pieces joined. */
function canonical(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return JSON.stringify(node.textContent);
  if (node.nodeType !== Node.ELEMENT_NODE) return "";
  const el = node as Element;
  // The highlighter gives up on a line after a time limit, so on a loaded machine the same code
  // can come back cut into other spans; both paths show the highlighter's output, so its text is
  // what must match.
  if (el.classList.contains("code-block-highlighted")) return `<highlighted>${JSON.stringify(el.textContent)}</>`;
  const attrs = [...el.attributes].map((a) => `${a.name}=${JSON.stringify(a.value)}`).sort();
  const props = el instanceof HTMLInputElement ? [`(checked=${el.checked})`] : [];
  const kids: string[] = [];
  let pending = "";
  for (const child of el.childNodes) {
    if (child.nodeType === Node.TEXT_NODE) {
      pending += child.textContent;
      continue;
    }
    if (pending) kids.push(JSON.stringify(pending));
    pending = "";
    kids.push(canonical(child));
  }
  if (pending) kids.push(JSON.stringify(pending));
  return `<${el.tagName.toLowerCase()} ${[...attrs, ...props].join(" ")}>${kids.join("")}</>`;
}

const inline: AstNode[] = [
  text('Plain <b>not bold</b> & "quoted" \r\n and a CR'),
  { type: "Emphasis", data: { children: [text("em "), { type: "Strong", data: { children: [text("strong")] } }] } },
  { type: "Strikethrough", data: { children: [text("gone")] } },
  { type: "Superscript", data: { children: [text("2")] } },
  { type: "SoftBreak" },
  { type: "InlineCode", data: { value: "<i>&amp;</i>" } },
  { type: "HardBreak" },
  { type: "Link", data: { url: "#part-2", title: 'A "title"', children: [text("inside")] } },
  { type: "Link", data: { url: "https://example.org/?a=1&b=<2>", title: null, children: [{ type: "Emphasis", data: { children: [text("ext")] } }] } },
  { type: "Image", data: { url: "pics/a b.png", alt: 'A "quote" <x>', title: "T" } },
  { type: "Image", data: { url: "x.png", alt: "", title: null } },
  { type: "FootnoteReference", data: { label: "n&1" } },
  { type: "Math", data: { value: "x < y", display_mode: false } },
  { type: "Html", data: { value: "<kbd>" } },
  text("Ctrl"),
  { type: "Html", data: { value: "</kbd>" } },
  { type: "Sparkle", data: {} } as unknown as AstNode,
];

const everything: AstNode[] = [
  { type: "Heading", data: { level: 1, id: "top-&-<1>", children: [text("Top "), { type: "InlineCode", data: { value: "x" } }] } },
  { type: "Heading", data: { level: 9, id: "deep", children: [text("clamped")] } },
  para(...inline),
  para(text(" "), text("")),
  para(text(" "), { type: "InlineCode", data: { value: "kept" } }),
  { type: "BlockQuote", data: { children: [para(text("quoted")), { type: "BlockQuote", data: { children: [para(text("deeper"))] } }] } },
  list(false, 1, item(null, para(text("one"))), item(true, para(text("done"))), item(false, para(text("todo")), list(true, 3, item(null, para(text("sub")))))),
  list(true, null, item(null, para(text("a")), para(text("b"))), item(null, para(text(" ")))),
  { type: "Table", data: { alignments: ["Left", "None", "Right"], children: [row(cell(text("H1")), cell(text("H2")), cell()), row(cell(text("a"), { type: "Math", data: { value: "\\frac12", display_mode: false } }), cell(), cell(text("r"))), row(cell(text("b")))] } },
  { type: "Table", data: { alignments: ["Center"], children: [row(cell(text("only a header")))] } },
  para({ type: "Image", data: { url: "img/local shot.png", alt: "local", title: null } }, { type: "Html", data: { value: '<img src="./raw.png" alt="raw">' } }),
  { type: "ThematicBreak" },
  { type: "CodeBlock", data: { language: "rust", code: "\n  fn main() { println!(\"<&>\"); }\n\n" } },
  { type: "CodeBlock", data: { language: null, code: "plain\ntwo" } },
  list(false, 1, item(null, { type: "CodeBlock", data: { language: "js", code: "nested()" } })),
  { type: "Math", data: { value: "\\int_0^1 x\\,dx", display_mode: true } },
  { type: "Math", data: { value: "\\frac{", display_mode: true } },
  { type: "Mermaid", data: { code: "graph TD\n  A --> B" } },
  { type: "Html", data: { value: "<div class=\"x\"><li>item</li><script>bad()</script></div>" } },
  { type: "Html", data: { value: "<details><summary>S</summary>body</details>" } },
  { type: "FootnoteDefinition", data: { label: "n&1", children: [para(text("Said "), { type: "Link", data: { url: "#top-&-<1>", title: null, children: [text("back")] } })] } },
];

const PATH = "/docs/guide/readme.md";

async function viaDocumentView(content: AstNode[]): Promise<Element> {
  const { container } = render(<DocumentView document={doc(content)} documentKey={PATH} />);
  await act(async () => {
    await whenDocumentSettled();
  });
  return container.querySelector("article")!;
}

async function viaViewLayer(content: AstNode[]): Promise<Element> {
  const { container } = render(
    <DocumentPathContext.Provider value={PATH}>
      <article className="markdown-content">{renderNode({ type: "Document", data: { children: content } })}</article>
    </DocumentPathContext.Provider>,
  );
  await act(async () => {
    await whenDocumentSettled();
  });
  return container.querySelector("article")!;
}

describe("markup text and view-layer rendering draw the same document", () => {
  it.each([
    ["every kind, nested and escaped", everything],
    ["a long document in runs", Array.from({ length: 520 }, (_, i) => everything[i % everything.length])],
  ])("%s", async (_name, content) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const reference = canonical(await viaViewLayer(content));
    // Compared once the blocks did their work: highlighted, typeset, drawn or failed.
    // (The test DOM is in quirks mode, where the typesetter refuses: formulas show their error.)
    for (const done of ["<highlighted>", "Math error", "mermaid-", "task-list-item", "__image?path=", "<th "]) expect(reference).toContain(done);
    cleanup();
    resetWorkQueue();
    const drawn = await viaDocumentView(content);
    // Runs are plain boxes around the blocks; the blocks inside are what must match.
    const boxes = [...drawn.children].filter((c) => c.classList.contains("markdown-run"));
    if (content.length >= 512) {
      expect(boxes.length).toBeGreaterThan(1);
      for (const box of boxes) box.replaceWith(...box.childNodes);
    } else {
      expect(boxes).toHaveLength(0);
    }
    expect(canonical(drawn)).toBe(reference);
  }, 60000);

  it("collapsed code blocks match too, before and after they come to life", async () => {
    useUiStore.setState({ allCodeCollapsed: true });
    const content = [{ type: "CodeBlock", data: { language: "go", code: "a\nb\nc" } } as AstNode];
    const reference = canonical(await viaViewLayer(content));
    cleanup();
    const { container } = render(<DocumentView document={doc(content)} />);
    expect(canonical(container.querySelector("article")!)).toBe(reference);
    await act(async () => {
      await whenDocumentSettled();
    });
    expect(canonical(container.querySelector("article")!)).toBe(reference);
  });
});
